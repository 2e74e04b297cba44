// SPDX-License-Identifier: MIT
#include "platform/sim/Transcript.h"

#include "platform/common/FormRuntime.h"

namespace sim {

// Texts are the user's bytes; a line must stay valid JSON whatever they hold, so bytes
// that are not UTF-8 are replaced.
Transcript::Transcript(std::ostream& out)
    : out_(out),
      serializer_(std::make_unique<nlohmann::detail::serializer<Json>>(nlohmann::detail::output_adapter<char>(line_),
                                                                       ' ', Json::error_handler_t::replace))
{
}

Transcript::~Transcript() = default;

// Holds for text that can stand between quotes unchanged: bytes 0x20 to 0x7e except the quote and
// the backslash. Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or
// unsigned (above 0x7e). Empty text passes.
bool Transcript::plain(std::string_view text)
{
    for (char c : text)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\')
            return false;
    return true;
}

void Transcript::append(const Json& value) { serializer_->dump(value, false, false, 0); }

void Transcript::appendText(std::string_view text)
{
    if (plain(text)) {
        line_ += '"';
        line_ += text;
        line_ += '"';
    } else {
        // text_ must already hold a JSON string, or get_ref throws; assigning into it reuses its
        // buffer.
        text_.get_ref<std::string&>().assign(text);
        append(text_);
    }
}

// Leaves line_ filled, so whoever builds the next line must reset it first. Flushing each line
// keeps the transcript complete up to the last event if the run dies.
void Transcript::flushLine()
{
    line_ += '\n';
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    out_.flush();
}

void Transcript::write(const Json& line)
{
    line_.clear();
    append(line);
    flushLine();
}

void Transcript::write(const char* ev, std::initializer_list<std::pair<const char*, Field>> fields)
{
    // The event and the keys are the host's own words, which need no escapes.
    line_ = R"({"ev":")";
    line_ += ev;
    line_ += '"';
    for (const auto& [key, value] : fields) {
        line_ += ",\"";
        line_ += key;
        line_ += "\":";
        if (value.isText_) {
            appendText(value.text_);
        } else {
            append(value.json_);
        }
    }
    line_ += '}';
    flushLine();
}

// Sends the list out item by item, so line_ holds only one item however long the list is. An
// assigned "a" followed by an unassigned item gives "items":["a",null].
void Transcript::writeList(const host::String& title, const host::Array<host::String>& items)
{
    out_ << R"({"ev":"list","title":)";
    line_.clear();
    appendText(title);
    out_ << line_ << R"(,"items":[)";
    // Items count from 1, and the comma goes before each one but the first.
    for (std::size_t i = 1; i <= items.size(); ++i) {
        line_.clear();
        if (i > 1)
            line_ += ',';
        if (items.isAssigned(i))
            appendText(items.text(i));
        else
            line_ += "null";
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }
    line_.clear();
    out_ << "]}\n";
    out_.flush();
}

Json toJson(const host::PropValue& value)
{
    struct V {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(bool b) const { return b; }
        Json operator()(std::int64_t n) const { return n; }
        // The serializer writes NaN and infinity as null.
        Json operator()(double d) const { return d; }
        Json operator()(const host::String& s) const { return s; }
        // This overload and the next exist because std::visit needs one for each alternative; both
        // types return through describe before the visit.
        Json operator()(const host::Color&) const { return nullptr; }
        Json operator()(host::RasterOperation) const { return nullptr; }
        Json operator()(const host::Graphic& g) const { return g.source.empty() ? Json(nullptr) : Json(g.source); }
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
