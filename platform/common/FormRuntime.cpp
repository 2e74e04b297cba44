// SPDX-License-Identifier: MIT
#include "platform/common/FormRuntime.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace platform {

using host::EventKind;
using host::ObjectClass;
using host::PropValue;
using host::String;

namespace {

// The events an object may have a handler for: every EventKind, the last one last.
constexpr std::size_t eventKinds = static_cast<std::size_t>(EventKind::depart) + 1;
// handled_ keeps the kinds of one object in a std::uint32_t, so a 33rd kind would have no bit
// there and the shift in bit() would be undefined.
static_assert(eventKinds <= 32, "one bit of a 32-bit mask for each kind");

std::uint32_t bit(EventKind kind) { return 1u << static_cast<unsigned>(kind); }

// open and close go to one object each (the runtime walks the tree itself); the other
// events bubble up to the form, after its preview.
bool bubbles(EventKind kind) { return kind != EventKind::open && kind != EventKind::close; }

// Serves setProperty both as a type test and as access to the value: the pointer is null when the
// variant holds another alternative.
template <class T>
const T* as(const PropValue& v)
{
    return std::get_if<T>(&v);
}

}  // namespace

// Visits the variant with one overload for each kind of value. An unset value gives empty text, so
// in a log it looks the same as an empty string.
String describe(const PropValue& value)
{
    struct V {
        String operator()(std::monostate) const { return ""; }
        String operator()(bool b) const { return b ? "true" : "false"; }
        String operator()(std::int64_t n) const { return std::to_string(n); }
        String operator()(double d) const { return std::to_string(d); }
        String operator()(const String& s) const { return s; }
        String operator()(const host::Color& c) const
        {
            if (c.transparent)
                return "transparent";
            // Room for "#", six hex digits and the terminating null, which is exact while each
            // component is at most 255: 255, 128, 0 gives "#FF8000".
            char buf[8];
            std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
            return buf;
        }
        String operator()(host::RasterOperation op) const
        {
            switch (op) {
            case host::RasterOperation::SourceCopy: return "SourceCopy";
            case host::RasterOperation::SourceInvert: return "SourceInvert";
            case host::RasterOperation::NotSourceCopy: return "NotSourceCopy";
            }
            return "?";
        }
        String operator()(const host::Graphic& g) const { return g.source; }
        String operator()(const host::Rect& r) const
        {
            return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
                   std::to_string(r.h);
        }
        String operator()(const std::vector<std::optional<String>>& items) const
        {
            String out;
            // An item without a value is joined as empty text and keeps its place between the
            // others: "a", none, "b" gives "a||b".
            for (const auto& item : items)
                out += (out.empty() ? "" : "|") + item.value_or("");
            return out;
        }
    };
    return std::visit(V{}, value);
}

// Reads what can change from the object's own fields and what is fixed by the layout (fonts, line
// and frame thickness, alignment) from spec_. A name that is not known, or does not apply to the
// object's class, gives an empty value rather than an error; setProperty throws instead.
PropValue RuntimeObject::getProperty(const String& prop) const
{
    const host::ObjectSpec& s = spec_;
    if (prop == "Name")
        return name_;
    if (prop == "FullName")
        return path_;
    if (prop == "Class")
        return String(host::className(s.cls));
    if (prop == "Visible")
        return visible;
    // The form's rectangle is kept by FormRuntime, where setPosition stores it, so for the form it
    // is asked there and not taken from pos.
    if (prop == "Position")
        return s.cls == ObjectClass::Form ? form_->getPosition() : pos;
    if (prop == "Color")
        return color;
    if (prop == "Frame.Color")
        return frameColor;
    if (prop == "Frame.Thickness")
        return std::int64_t{s.frameThickness};
    if (prop == "TextColor")
        return textColor;
    if (prop == "Text")
        return text;
    if (prop == "Alignment")
        return String(s.align == host::Align::Left ? "Left" : s.align == host::Align::Center ? "Center" : "Right");
    if (prop == "Font.Name")
        return s.font ? s.font->face : String();
    // Without a font in the layout the size and boldness are unset values, while the name above is
    // empty text.
    if (prop == "Font.Size")
        return s.font ? PropValue(std::int64_t{s.font->points}) : PropValue();
    if (prop == "Font.Bold")
        return s.font ? PropValue(s.font->bold) : PropValue();
    if (prop == "Line.Color")
        return s.lineColor;
    if (prop == "Line.Thickness")
        return std::int64_t{s.lineThickness};
    if (prop == "RasterOperation")
        return rop;
    if (prop == "Title" && s.cls == ObjectClass::Form)
        return form_->title();
    if (prop == "Page" && s.cls == ObjectClass::Form)
        return form_->object(form_->currentPage()).name();
    if (prop == "value") {
        switch (s.cls) {
        case ObjectClass::Bitmap: return picture;
        case ObjectClass::RadioOption: return checked;
        // A field stores no value of its own: it is the layout value of its first checked child,
        // in layout order, and empty text while none is checked. chooseOption therefore changes a
        // field's value by moving the check mark.
        case ObjectClass::Field:
            for (int c : children_)
                if (form_->object(c).checked)
                    return form_->object(c).spec().value;
            return String();
        default: return {};
        }
    }
    return {};
}

// Each branch needs both the name and the type to match, so a known name with a value of the wrong
// type is refused like an unknown one. Setting a value from code raises no newValue event; it only
// marks the object as changed and tells the observer.
void RuntimeObject::setProperty(const String& prop, const PropValue& value)
{
    bool known = true;
    if (prop == "Visible" && as<bool>(value))
        visible = *as<bool>(value);
    else if (prop == "Color" && as<host::Color>(value))
        color = *as<host::Color>(value);
    else if (prop == "Frame.Color" && as<host::Color>(value))
        frameColor = *as<host::Color>(value);
    else if (prop == "TextColor" && as<host::Color>(value))
        textColor = *as<host::Color>(value);
    else if (prop == "Text" && as<String>(value))
        text = *as<String>(value);
    else if (prop == "RasterOperation" && as<host::RasterOperation>(value))
        rop = *as<host::RasterOperation>(value);
    else if (prop == "Position" && as<host::Rect>(value))
        pos = *as<host::Rect>(value);
    else if (prop == "value" && spec_.cls == ObjectClass::Bitmap && as<host::Graphic>(value))
        picture = *as<host::Graphic>(value);
    else if (prop == "value" && spec_.cls == ObjectClass::RadioOption && as<bool>(value))
        checked = *as<bool>(value);
    else
        known = false;
    // Thrown before notifySet, so a refused assignment changes nothing, is not recorded for a
    // reset and is not reported.
    if (!known)
        throw std::invalid_argument("cannot set property " + prop + " of " + path_);
    form_->notifySet(*this, prop, value);
}

// Object 0 is the form, and the layout's objects follow in order, so entry n of the layout (from
// 0) has index n + 1. Throws std::runtime_error when a container is unknown or there is no page.
FormRuntime::FormRuntime(const host::Layout& layout, RuntimeObserver& observer) : layout_(layout), observer_(&observer)
{
    auto form = std::make_unique<RuntimeObject>();
    form->spec_.name = layout_.formName;
    form->spec_.cls = ObjectClass::Form;
    form->spec_.color = {};  // what a form's Color reads: it has no fill of its own in the layout
    form->name_ = form->path_ = layout_.formName;
    form->resetState();
    objects_.push_back(std::move(form));

    std::map<String, int> counters;
    for (const host::ObjectSpec& spec : layout_.objects) {
        auto obj = std::make_unique<RuntimeObject>();
        obj->spec_ = spec;
        // Unnamed objects are numbered from 1 for each class over the whole layout, not within
        // their container, so two of one class get different numbers even in different containers.
        obj->name_ = spec.name.empty() ? "#" + String(host::className(spec.cls)) +
                                             std::to_string(++counters[host::className(spec.cls)])
                                       : spec.name;
        if (spec.parent.empty()) {
            obj->parent_ = 0;
            obj->path_ = obj->name_;
        } else {
            // byPath_ holds only the objects added so far, so a container must come before its
            // contents in the layout and be named by its full path; a unique end of the path is
            // not enough here.
            auto known = byPath_.find(spec.parent);
            const int parent = known == byPath_.end() ? -1 : known->second;
            if (parent < 0)
                throw std::runtime_error("layout: " + obj->name_ + " names an unknown container " + spec.parent);
            obj->parent_ = parent;
            obj->path_ = spec.parent + "." + obj->name_;
        }
        obj->resetState();
        // Taken before the push_back below, so it is the place the object is about to get; its
        // container, the name index and pages_ all record this number.
        int index = objectCount();
        objects_[static_cast<std::size_t>(obj->parent_)]->children_.push_back(index);
        addToIndex(index, obj->path_);
        if (spec.cls == ObjectClass::Page)
            pages_.push_back(index);
        objects_.push_back(std::move(obj));
    }
    // currentPage() reads pages_ at current_, which starts at 0, so there has to be a first page.
    if (pages_.empty())
        throw std::runtime_error("layout: a form needs at least one page");
    // The tables are sized once, after the last object is added. The zeros they are filled with
    // mean no handler and no kind handled.
    slots_.resize(objects_.size() * eventKinds);
    handled_.resize(objects_.size());
    for (const auto& obj : objects_)
        parents_.push_back(obj->parent_);
    // Objects point back to this runtime with a plain pointer, which holds only while the runtime
    // stays at the same address.
    for (int i = 0; i < objectCount(); ++i) {
        objects_[static_cast<std::size_t>(i)]->form_ = this;
        objects_[static_cast<std::size_t>(i)]->index_ = i;
    }
}

// Used for the first state in the constructor and again by reset(). Clearing changed_ lets the
// next change put the object on the runtime's list again.
void RuntimeObject::resetState()
{
    const host::ObjectSpec& s = spec_;
    visible = s.visible;
    pos = s.pos;
    color = s.color;
    frameColor = s.frameColor;
    textColor = s.textColor;
    rop = host::RasterOperation::SourceCopy;
    picture = s.picture ? host::Graphic{"layout", s.picture->width, s.picture->height, s.picture->depth, {}}
                        : host::Graphic{};
    checked = false;
    text = s.text;
    changed_ = false;
}

// The observer is not told of any of this. Since the handlers are gone, bind() has to run again
// before open() for the document's code to take part.
void FormRuntime::reset()
{
    // The three handler tables go together: a slot left behind would point into the emptied
    // handlers_.
    handlers_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    std::fill(handled_.begin(), handled_.end(), 0);
    for (int index : changed_)
        object(index).resetState();
    changed_.clear();
    current_ = 0;
    focus_ = -1;
    position_ = {};
    minimized_ = closed_ = false;
}

void FormRuntime::bind(host::FormDocument& document, host::HostServices& host)
{
    // All paths are checked before the document attaches anything, so a mismatch found here leaves
    // no handler half bound. A path shared by several objects fails as well, since resolve() gives
    // -1 for it.
    for (const String& path : document.objectPaths())
        if (resolve(path) < 0)
            throw std::runtime_error("the form's code names an object its layout lacks: " + path);
    document.bind(host, *this);
}

void FormRuntime::on(const String& path, EventKind kind, host::Handler handler)
{
    int index = resolve(path);
    if (index < 0)
        throw std::runtime_error("handler for " + String(host::eventName(kind)) + " names no single object: " + path);
    // Each object owns a run of eventKinds slots: with N kinds, kind 1 of object 2 is at slot 2N +
    // 1. handler() computes the same place.
    const std::size_t slot = static_cast<std::size_t>(index) * eventKinds + static_cast<std::size_t>(kind);
    if (slots_[slot] == 0) {
        handlers_.push_back(std::move(handler));
        slots_[slot] = static_cast<std::uint32_t>(handlers_.size());
    } else {
        // Binding the same event again replaces the handler where it lies, so the numbers held by
        // other slots stay right.
        handlers_[slots_[slot] - 1] = std::move(handler);
    }
    handled_[static_cast<std::size_t>(index)] |= bit(kind);
}

// An empty Handler counts as none. The pointer leads into handlers_, so binding a further handler
// can invalidate it.
const host::Handler* FormRuntime::handler(int index, EventKind kind) const
{
    const std::uint32_t at = slots_[static_cast<std::size_t>(index) * eventKinds + static_cast<std::size_t>(kind)];
    return at != 0 && handlers_[at - 1] ? &handlers_[at - 1] : nullptr;
}

// Has to agree with the cases of runDefault: dispatch passes a default action only when this
// returns true, so a case added there alone would not run.
bool FormRuntime::hasOwnHandling(int index, EventKind kind) const
{
    return (kind == EventKind::open && !object(index).children().empty()) || kind == EventKind::keyPhysical ||
           kind == EventKind::menuAction;
}

// Lets dispatch skip an event before building it, so it must follow the same route as dispatch:
// only the object itself for open and close, the whole chain of containers for the rest.
bool FormRuntime::handles(int index, EventKind kind) const
{
    if (hasOwnHandling(index, kind))
        return true;
    if (!bubbles(kind))
        return (handled_[static_cast<std::size_t>(index)] & bit(kind)) != 0;
    // Up to the form, whose preview sees every event that bubbles.
    for (int i = index;; i = parents_[static_cast<std::size_t>(i)]) {
        if (handled_[static_cast<std::size_t>(i)] & bit(kind))
            return true;
        if (i == 0)
            return false;
    }
}

// A full path names its object; otherwise the end of a path names the one object
// whose path ends so.
void FormRuntime::addToIndex(int index, const String& path)
{
    byPath_.try_emplace(path, index);
    // "Page1.Field1.Yes" is entered as itself, "Field1.Yes" and "Yes". If "Page2.Field1.Yes"
    // follows, the two shorter ends become -1 and stay so, while both full paths still find their
    // objects.
    for (std::size_t from = 0;;) {
        auto [at, fresh] = byEnd_.try_emplace(path.substr(from), index);
        if (!fresh)
            at->second = -1;
        const std::size_t dot = path.find('.', from);
        if (dot == String::npos)
            break;
        from = dot + 1;
    }
}

int FormRuntime::resolve(const String& path) const
{
    if (path == layout_.formName)
        return 0;
    // Full paths are tried before ends, so a top-level object "Yes" is found by that name even
    // when "Page1.Yes" has made the end "Yes" ambiguous.
    if (auto exact = byPath_.find(path); exact != byPath_.end())
        return exact->second;
    auto end = byEnd_.find(path);
    return end == byEnd_.end() ? -1 : end->second;
}

host::ObjectHandle* FormRuntime::find(const String& path)
{
    int index = resolve(path);
    return index < 0 ? nullptr : objects_[static_cast<std::size_t>(index)].get();
}

// Gives 0, the form, for an object that lies on no page.
int FormRuntime::pageOf(int index) const
{
    while (index > 0 && object(index).cls() != ObjectClass::Page)
        index = object(index).parent();
    return index;
}

bool FormRuntime::isReachable(int index) const
{
    if (closed_)
        return false;
    // The form counts as reachable until it is closed, even while minimized.
    if (index == 0)
        return true;
    if (minimized_ || pageOf(index) != currentPage())
        return false;
    // One hidden container hides all it holds. The walk stops before the form, whose own visible
    // flag is not consulted.
    for (int i = index; i > 0; i = object(i).parent())
        if (!object(i).visible)
            return false;
    return true;
}

// The form's open handler runs before those of its contents, which runDefault reaches from
// container to container. Start-up values come only after that, in layout order, and stop if a
// handler closes the form.
void FormRuntime::open()
{
    host::Event::Spec spec;
    spec.kind = EventKind::open;
    dispatch(0, spec);
    host::Event::Spec start;
    start.kind = EventKind::newValue;
    start.reason = host::ValueReason::StartUpValue;
    start.fromUI = false;
    for (int i = 1; i < objectCount() && !closed_; ++i)
        if (object(i).cls() == ObjectClass::Field)
            dispatch(i, start);
}

// Runs the form's preview, then the nearest handler from the object upwards, then the default
// action. A form handler for a bubbling event can run twice for one event, as preview and again
// when nothing nearer handles it; the pre-filter flag tells the two apart.
void FormRuntime::dispatch(int index, const host::Event::Spec& spec)
{
    // An event that nothing would handle is not made: a form raises hundreds.
    if (closed_ || !handles(index, spec.kind))
        return;
    host::Event event(spec, object(index).path(),
                      hasOwnHandling(index, spec.kind)
                          ? std::function<void(host::Event&)>([this, index](host::Event& e) { runDefault(index, e); })
                          : nullptr);
    if (bubbles(spec.kind)) {
        if (const host::Handler* preview = handler(0, spec.kind)) {
            event.setPreFilter(true);
            (*preview)(event);
            event.setPreFilter(false);
        }
    }
    for (int i = index; i >= 0 && !closed_; i = i == 0 ? -1 : object(i).parent()) {
        if (const host::Handler* h = handler(i, spec.kind)) {
            (*h)(event);
            // Only the nearest handler runs; containers further up do not see the event, apart
            // from the form's preview above.
            break;
        }
        if (!bubbles(spec.kind))
            break;
    }
    // When a handler has closed the form by now, runDefault returns without acting.
    event.doDefault();
}

void FormRuntime::runDefault(int index, host::Event& event)
{
    if (closed_)
        return;
    switch (event.kind()) {
    case EventKind::open: {
        host::Event::Spec child;
        child.kind = EventKind::open;
        child.fromUI = false;
        // Goes back through dispatch, where a container with children always counts as handled, so
        // open reaches deeper objects even when the containers between have no handler.
        for (int c : object(index).children())
            dispatch(c, child);
        break;
    }
    // Shift+F4 goes one page on and Shift+F3 one back, without wrapping: with three pages,
    // current_ is 2 on the last, and 2 + 1 < 3 fails.
    case EventKind::keyPhysical:
        if (event.isShiftKeyDown() && event.vCharCode() == host::VK_F4 &&
            current_ + 1 < static_cast<int>(pages_.size()))
            showPage(current_ + 1);
        else if (event.isShiftKeyDown() && event.vCharCode() == host::VK_F3 && current_ > 0)
            showPage(current_ - 1);
        break;
    case EventKind::menuAction:
        if (event.id() == host::MenuCommand::MenuFormPageFirst)
            showPage(0);
        else if (event.id() == host::MenuCommand::MenuControlRestore && minimized_) {
            minimized_ = false;
            observer_->restored();
        }
        break;
    default: break;
    }
}

bool FormRuntime::takesFocus(int index) const
{
    switch (object(index).cls()) {
    case ObjectClass::Button:
    case ObjectClass::RadioOption:
    case ObjectClass::Field:
    case ObjectClass::Page: return true;
    default: return false;
    }
}

// Order matters to handlers: removeFocus and depart reach the old object while focus_ still names
// it, then the page changes, then focus_ moves, and only then do arrive and setFocus reach the new
// object, with its page already in front.
void FormRuntime::moveFocus(int index, bool fromUI)
{
    if (closed_ || index == focus_ || !takesFocus(index))
        return;
    host::Event::Spec spec;
    spec.fromUI = fromUI;
    int old = focus_;
    if (old >= 0) {
        spec.kind = EventKind::removeFocus;
        dispatch(old, spec);
        spec.kind = EventKind::depart;
        dispatch(old, spec);
    }
    int page = pageOf(index);
    if (page != currentPage()) {
        // current_ is a slot in pages_, while pageOf gives an object index, so the slot has to be
        // looked up. An object on no page gives 0, which matches no slot, and the page stays.
        for (std::size_t slot = 0; slot < pages_.size(); ++slot)
            if (pages_[slot] == page) {
                current_ = static_cast<int>(slot);
                observer_->pageChanged(object(page).name_);
            }
    }
    focus_ = index;
    observer_->focusChanged(object(index).path());
    spec.kind = EventKind::arrive;
    dispatch(index, spec);
    spec.kind = EventKind::setFocus;
    dispatch(index, spec);
}

// Turns the page by giving the focus to the page object, so the focus events run as well. Nothing
// happens when the page is already in front and the focus is on it or nowhere.
void FormRuntime::showPage(int slot)
{
    if (slot == current_ && (focus_ < 0 || pageOf(focus_) == pages_[static_cast<std::size_t>(slot)]))
        return;
    moveFocus(pages_.at(static_cast<std::size_t>(slot)), false);
}

// `index` must be an option whose parent is the field. Every child is marked as changed, not just
// the one chosen, and the event goes to the field, even when the option was already checked. The
// observer gets no propertySet for the check marks.
void FormRuntime::chooseOption(int index)
{
    RuntimeObject& option = object(index);
    RuntimeObject& field = object(option.parent());
    for (int c : field.children()) {
        object(c).checked = c == index;
        changed(c);
    }
    host::Event::Spec spec;
    spec.kind = EventKind::newValue;
    spec.reason = host::ValueReason::EditValue;
    dispatch(option.parent(), spec);
}

// The form is not marked as changed for this, as reset() clears position_ itself.
void FormRuntime::setPosition(const host::Rect& r)
{
    position_ = r;
    observer_->positionSet(r);
}

// Undone by the MenuControlRestore command in runDefault, or by reset().
void FormRuntime::minimize()
{
    if (minimized_)
        return;
    minimized_ = true;
    observer_->minimized();
}

void FormRuntime::close()
{
    if (closed_)
        return;
    host::Event::Spec spec;
    spec.kind = EventKind::close;
    // closed_ stays false during the loop because dispatch drops every event once it is set. The
    // form is index 0, so its close handler comes first, followed by the others in layout order.
    for (int i = 0; i < objectCount() && !closed_; ++i)
        dispatch(i, spec);
    closed_ = true;
    observer_->closed();
}

// True means the object can take the focus, including when it already had it. Visibility is not
// checked.
bool FormRuntime::moveTo(const String& path)
{
    int index = resolve(path);
    if (index < 0 || !takesFocus(index))
        return false;
    moveFocus(index, false);
    return true;
}

void FormRuntime::moveToPage(int page)
{
    // Callers count pages from 1, so page 1 is slot 0; numbers outside the form's pages are
    // ignored.
    if (page >= 1 && page <= static_cast<int>(pages_.size()))
        showPage(page - 1);
}

void FormRuntime::menuAction(host::MenuCommand cmd, const String& fromPath)
{
    int index = resolve(fromPath);
    host::Event::Spec spec;
    spec.kind = EventKind::menuAction;
    spec.menu = cmd;
    spec.fromUI = false;
    // A path that names no single object sends the command to the form, so the default handling of
    // the menu still runs.
    dispatch(index < 0 ? 0 : index, spec);
}

std::vector<String> FormRuntime::enumObjectNames() const
{
    std::vector<String> names;
    for (const auto& obj : objects_)
        names.push_back(obj->fullName());
    return names;
}

void FormRuntime::raiseEvent(const String& path, const host::Event::Spec& spec)
{
    int index = resolve(path);
    // A path that matches no single object is ignored here, whereas on() throws for it.
    if (index < 0)
        return;
    host::Event::Spec fromCode = spec;
    fromCode.fromUI = false;
    dispatch(index, fromCode);
}

void FormRuntime::changed(int index)
{
    RuntimeObject& obj = object(index);
    // The flag keeps an index from entering changed_ twice: setting a colour and then a text on
    // one object adds one entry.
    if (!obj.changed_) {
        obj.changed_ = true;
        changed_.push_back(index);
    }
}

// Called after the new value is stored, so an observer that reads the object back sees the new
// state.
void FormRuntime::notifySet(const RuntimeObject& obj, const String& prop, const PropValue& value)
{
    changed(obj.index_);
    observer_->propertySet(obj.path(), prop, value);
}

}  // namespace platform
