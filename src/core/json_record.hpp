// Typed records read straight from the JSON token stream (json::Reader): a
// record is an object (members by name, in any order; undeclared members
// skipped; a member given twice refused) or an array of its field values in
// field order. The records of specs and of experiment journals read this way,
// and so do their lists, arrays read element by element (`read_sequence`).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace movra::core::json {

// How one record type reads. Fields from position `required` on may be left
// out (an object without them, an array cut short before them); `read`
// reads field i into the record.
template <class Rec, std::size_t N>
struct RecordForm {
    const char* expecting;      // "struct StageSpec"
    const char* expecting_len;  // "struct StageSpec with 3 elements"
    std::array<std::string_view, N> fields;
    std::size_t required;
    bool (*read)(Reader&, Rec&, std::size_t);
};

// An array, its elements read one by one by `read_item()`; any other value
// is an invalid type ("expected a sequence").
template <class ReadItem>
bool read_sequence(Reader& r, ReadItem&& read_item) {
    if (r.peek_ws() != '[') return r.invalid_type("a sequence");
    if (!r.enter()) return false;
    return r.close_seq(r.elements(read_item));
}

template <class Rec, std::size_t N>
bool record_seq(Reader& r, Rec& out, const RecordForm<Rec, N>& form) {
    bool first = true, more = false;
    for (std::size_t i = 0; i < N; ++i) {
        if (!r.next_element(first, more)) return false;
        if (!more) {
            if (i >= form.required) return true;
            return r.fail_unplaced(msg::invalid_length(i, form.expecting_len));
        }
        if (!form.read(r, out, i)) return false;
    }
    return true;
}

template <class Rec, std::size_t N>
bool record_map(Reader& r, Rec& out, const RecordForm<Rec, N>& form) {
    std::array<bool, N> seen{};
    bool first = true, more = false;
    std::string key;
    for (;;) {
        if (!r.next_key(first, more, key)) return false;
        if (!more) break;
        std::size_t field = N;
        for (std::size_t i = 0; i < N; ++i)
            if (form.fields[i] == key) field = i;
        if (field == N) {
            if (!r.colon() || !r.skip_value()) return false;
            continue;
        }
        if (seen[field]) return r.fail_unplaced(msg::duplicate_field(key));
        seen[field] = true;
        if (!r.colon() || !form.read(r, out, field)) return false;
    }
    for (std::size_t i = 0; i < form.required; ++i)
        if (!seen[i]) return r.fail_unplaced(msg::missing_field(form.fields[i]));
    return true;
}

template <class Rec, std::size_t N>
bool read_record(Reader& r, Rec& out, const RecordForm<Rec, N>& form) {
    const int c = r.peek_ws();
    if (c < 0) return r.fail_next("EOF while parsing a value");
    if (c == '[') {
        if (!r.enter()) return false;
        return r.close_seq(record_seq(r, out, form));
    }
    if (c == '{') {
        if (!r.enter()) return false;
        return r.close_map(record_map(r, out, form));
    }
    return r.invalid_type(form.expecting);
}

}  // namespace movra::core::json
