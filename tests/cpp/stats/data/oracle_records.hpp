// Reader of the reference records in stats_oracle.txt (made by
// stats_oracle.py beside this file): one record a line, a kind followed by
// key=value fields; lists are comma-separated, reals in hexadecimal form.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace statstest {

// One parsed line: its kind and its key=value fields, read through typed getters that throw when a
// key is missing.
struct Record {
    std::string kind;
    std::map<std::string, std::string> fields;

    // A missing key throws with the record's kind and the key in the message, instead of yielding
    // an empty string.
    const std::string& text(const std::string& key) const {
        const auto it = fields.find(key);
        if (it == fields.end()) throw std::runtime_error(kind + ": no field " + key);
        return it->second;
    }
    // strtod reads hexadecimal reals exactly; text it cannot parse gives 0 with no error.
    double real(const std::string& key) const { return std::strtod(text(key).c_str(), nullptr); }
    // stoull throws on non-numeric or out-of-range text.
    std::uint64_t integer(const std::string& key) const {
        return std::stoull(text(key), nullptr, 10);
    }
    std::vector<double> reals(const std::string& key) const {
        std::vector<double> out;
        for (const auto& item : split(text(key))) out.push_back(std::strtod(item.c_str(), nullptr));
        return out;
    }
    std::vector<std::size_t> ints(const std::string& key) const {
        std::vector<std::size_t> out;
        for (const auto& item : split(text(key))) out.push_back(std::stoull(item, nullptr, 10));
        return out;
    }

private:
    // Empty items are dropped, so "1,,2" gives two items and an empty list gives none.
    static std::vector<std::string> split(const std::string& list) {
        std::vector<std::string> out;
        std::string item;
        std::istringstream in(list);
        while (std::getline(in, item, ','))
            if (!item.empty()) out.push_back(item);
        return out;
    }
};

// Every record of one kind, in file order.
inline std::vector<Record> oracle_records(const std::string& kind) {
    std::ifstream in(MOVRA_TEST_DATA "/stats_oracle.txt");
    if (!in) throw std::runtime_error("cannot open stats_oracle.txt");
    std::vector<Record> out;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Record r;
        words >> r.kind;
        // Records of other kinds are skipped before their fields are parsed.
        if (r.kind != kind) continue;
        std::string field;
        while (words >> field) {
            // The split is at the first '=', so any later '=' stays in the value; a repeated key
            // keeps its last value.
            const auto eq = field.find('=');
            r.fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace statstest
