#include "platform/sim/Transcript.h"

#include "platform/common/FormRuntime.h"

namespace sim {

void Transcript::write(const Json& line)
{
    // Texts are the user's bytes; a line must stay valid JSON whatever they hold.
    out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out_.flush();
}

Json toJson(const host::PropValue& value)
{
    struct V {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(bool b) const { return b; }
        Json operator()(std::int64_t n) const { return n; }
        Json operator()(double d) const { return d; }
        Json operator()(const host::String& s) const { return s; }
        Json operator()(const host::Color&) const { return nullptr; }
        Json operator()(host::RasterOperation) const { return nullptr; }
        Json operator()(const host::Graphic& g) const
        {
            return g.source.empty() ? Json(nullptr) : Json(g.source);
        }
        Json operator()(const host::Rect& r) const { return Json::array({r.x, r.y, r.w, r.h}); }
        Json operator()(const std::vector<std::optional<host::String>>& items) const
        {
            Json a = Json::array();
            for (const auto& item : items)
                a.push_back(item ? Json(*item) : Json(nullptr));
            return a;
        }
    };
    if (std::holds_alternative<host::Color>(value) || std::holds_alternative<host::RasterOperation>(value))
        return platform::describe(value);
    return std::visit(V{}, value);
}

}  // namespace sim
