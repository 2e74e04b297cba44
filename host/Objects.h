// Handle values the bar holds: an object, a form, a text stream, a session, the
// file system. Each is bound through the host and does nothing before that.
#pragma once

#include "host/HostServices.h"

namespace host {

class UIObject {
public:
    UIObject() = default;
    bool attach(HostServices& host, const String& path)
    {
        FormHandle* form = host.ownForm();
        obj_ = form ? form->find(path) : nullptr;
        return obj_ != nullptr;
    }
    bool isAssigned() const { return obj_ != nullptr; }

    String name() const { return obj_->name(); }
    String fullName() const { return obj_->fullName(); }
    PropValue getProperty(const String& prop) const { return obj_->getProperty(prop); }
    void setProperty(const String& prop, const PropValue& v) { obj_->setProperty(prop, v); }

    bool visible() const { return std::get<bool>(obj_->getProperty("Visible")); }
    void setVisible(bool on) { obj_->setProperty("Visible", on); }
    void setColor(const Color& c) { obj_->setProperty("Color", c); }
    void setFrameColor(const Color& c) { obj_->setProperty("Frame.Color", c); }
    void setRasterOperation(RasterOperation op) { obj_->setProperty("RasterOperation", op); }
    void setPicture(const Graphic& g) { obj_->setProperty("value", g); }
    bool checked() const { return std::get<bool>(obj_->getProperty("value")); }
    void setChecked(bool on) { obj_->setProperty("value", on); }
    Rect getPosition() const { return std::get<Rect>(obj_->getProperty("Position")); }

    // A contained object, such as a button's NUMBER.
    UIObject child(HostServices& host, const String& name) const
    {
        UIObject c;
        c.attach(host, obj_->fullName() + "." + name);
        return c;
    }

private:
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
        file_ = host.openText(name, mode == "nw" ? TextMode::NewWrite : TextMode::Read);
        ok_ = file_ != nullptr;
        return ok_;
    }
    bool readLine(String& line) { return file_ && file_->readLine(line); }
    bool eof() const { return !file_ || file_->eof(); }
    void writeLine(const String& text) { writeString(text + "\n"); }
    void writeString(const String& text) { ok_ = file_ && file_->write(text) && ok_; }
    // True when everything written reached the file.
    bool close()
    {
        if (!file_)
            return false;
        bool closed = file_->close();
        file_.reset();
        return closed && ok_;
    }

private:
    std::unique_ptr<TextFile> file_;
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
