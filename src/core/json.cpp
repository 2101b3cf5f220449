#include "core/json.hpp"

namespace movra::core::json {

double Value::to_f64() const {
    switch (type()) {
        case Type::U64: return static_cast<double>(as_u64());
        case Type::I64: return static_cast<double>(as_i64());
        case Type::F64: return as_f64();
        default: return 0.0;
    }
}

const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const Object& o = as_object();
    auto it = o.find(key);
    return it == o.end() ? nullptr : &it->second;
}

}  // namespace movra::core::json
