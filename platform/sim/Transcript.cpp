// SPDX-License-Identifier: MIT
#include "platform/sim/Transcript.h"

#include "platform/common/FormRuntime.h"

namespace sim {

namespace {
// Texts are the user's bytes; a line must stay valid JSON whatever they hold.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

void Transcript::write(const Json& line)
{
    out_ << dumped(line) << '\n';
    out_.flush();
}

void Transcript::writeList(const host::String& title, const host::Array<host::String>& items)
{
    out_ << R"({"ev":"list","title":)" << dumped(title) << R"(,"items":[)";
    Json item;
    for (std::size_t i = 1; i <= items.size(); ++i) {
        if (i > 1)
            out_ << ',';
        if (items.isAssigned(i)) {
            item = std::string(items.text(i));
            out_ << dumped(item);
        } else {
            out_ << "null";
        }
    }
    out_ << "]}\n";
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
