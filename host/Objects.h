// SPDX-License-Identifier: MIT
// Handle values the bar holds: an object, a form, a text stream, a session, the
// file system. Each is bound through the host and does nothing before that.
#pragma once

#include <stdexcept>
#include <string_view>

#include "host/HostServices.h"

namespace host {

// An object of the running form, bound by its path. Used unbound (a path the layout
// lacks), it reports the bar's fault through the host and reads as empty, so a
// misspelt path is a message rather than a crash.
class UIObject {
public:
    UIObject() = default;
    // For a path the bar's code names: no check at the call, since every use of a missing
    // object reports itself. A path the user typed goes through attach, which says whether
    // it bound.
    UIObject(HostServices& host, const String& path) { attach(host, path); }
    bool attach(HostServices& host, const String& path)
    {
        host_ = &host;
        path_ = path;
        FormHandle* form = host.ownForm();
        obj_ = form ? form->find(path) : nullptr;
        return obj_ != nullptr;
    }
    bool isAssigned() const { return obj_ != nullptr; }

    String name() const { return bound("name") ? obj_->name() : String(); }
    String fullName() const { return bound("fullName") ? obj_->fullName() : String(); }
    PropValue getProperty(const String& prop) const { return bound(prop) ? obj_->getProperty(prop) : PropValue(); }
    void setProperty(const String& prop, const PropValue& v)
    {
        if (bound(prop))
            obj_->setProperty(prop, v);
    }

    bool visible() const { return read<bool>("Visible"); }
    void setVisible(bool on) { setProperty("Visible", on); }
    void setColor(const Color& c) { setProperty("Color", c); }
    void setFrameColor(const Color& c) { setProperty("Frame.Color", c); }
    void setRasterOperation(RasterOperation op) { setProperty("RasterOperation", op); }
    void setPicture(const Graphic& g) { setProperty("value", g); }
    bool checked() const { return read<bool>("value"); }
    void setChecked(bool on) { setProperty("value", on); }
    Rect getPosition() const { return read<Rect>("Position"); }

    // A contained object, such as a button's NUMBER.
    UIObject child(HostServices& host, const String& name) const
    {
        UIObject c;
        c.attach(host, (bound(name) ? obj_->fullName() : path_) + "." + name);
        return c;
    }

private:
    bool bound(const String& what) const
    {
        if (obj_)
            return true;
        if (!host_)
            throw std::logic_error("an object was used before it was bound (" + what + ")");
        host_->fault("no single object named " + path_ + " (" + what + ")");
        return false;
    }
    template <class T>
    T read(const String& prop) const
    {
        PropValue v = getProperty(prop);
        if (const T* t = std::get_if<T>(&v))
            return *t;
        if (obj_)
            host_->fault(obj_->fullName() + "." + prop + " is not of the kind the bar reads");
        return T{};
    }

    HostServices* host_ = nullptr;
    String path_;
    ObjectHandle* obj_ = nullptr;
};

class Form {
public:
    // The form whose handler is running.
    bool attach(HostServices& host)
    {
        form_ = host.ownForm();
        return form_ != nullptr;
    }
    // Another open form, by its title.
    bool attach(HostServices& host, const String& title)
    {
        form_ = host.attachForm(title);
        return form_ != nullptr;
    }
    bool isAssigned() const { return form_ != nullptr; }
    FormHandle& operator*() const { return *form_; }
    FormHandle* operator->() const { return form_; }

private:
    FormHandle* form_ = nullptr;
};

class TextStream {
public:
    // mode "r" reads; "nw" creates the file or replaces it when the stream is closed.
    bool open(HostServices& host, const String& name, const String& mode)
    {
        pending_.clear();
        OpenedText opened = host.openText(name, mode == "nw" ? TextMode::NewWrite : TextMode::Read);
        file_ = std::move(opened.file);
        openReason_ = std::move(opened.reason);
        ok_ = file_ != nullptr;
        return ok_;
    }
    bool readLine(String& line) { return file_ && file_->readLine(line); }
    bool eof() const { return !file_ || file_->eof(); }
    void writeLine(std::string_view text)
    {
        pending_ += text;
        pending_ += '\n';
        handOverAt(kPiece);
    }
    void writeString(std::string_view text)
    {
        pending_ += text;
        handOverAt(kPiece);
    }
    // Done when everything written reached the file; a stream that did not open fails
    // with the reason its opening gave.
    FileResult close()
    {
        handOverAt(0);
        String().swap(pending_);
        if (!file_)
            return FileResult::failed(std::move(openReason_));
        FileResult closed = file_->close();
        file_.reset();
        if (!ok_ && closed.written())
            return FileResult::failed(std::move(closed.reason));
        return closed;
    }

private:
    // Text goes to the file in pieces of about this size: a call through the host's
    // file objects for every line cost as much as copying the line.
    static constexpr std::size_t kPiece = 1u << 20;

    void handOverAt(std::size_t size)
    {
        if (pending_.size() < size || pending_.empty())
            return;
        ok_ = file_ && file_->write(pending_) && ok_;
        pending_.clear();
    }

    std::unique_ptr<TextFile> file_;
    String openReason_;
    String pending_;
    bool ok_ = false;
};

class Session {
public:
    bool open(HostServices& host)
    {
        host_ = &host;
        return true;
    }
    String getAliasPath(const String& alias) const { return host_->getAliasPath(alias); }

private:
    HostServices* host_ = nullptr;
};

}  // namespace host
