// SPDX-License-Identifier: MIT
// A ZentroKey's picture and its status-line message.
#include "bar/buttons/StorableText.h"
#include "bar/layout/Names.h"
#include "bar/state/BarPage.h"

namespace bar {

namespace {
constexpr const char* selectPicture = "Select a graphic image for your command button";
constexpr const char* cancelledByUser = "Operation cancelled by user";
constexpr const char* pathTitle = "Enter full path to file:";
constexpr const char* errorTitle = "Error";
constexpr const char* unreadable = "Could not read from graphics file:\n";
constexpr const char* messageTitle = "Message..";
constexpr const char* messagePrompt = "Type your message string";
constexpr const char* directorySeparator = "/";
}  // namespace

// The picture is applied only once a read has succeeded, so a bad file leaves the
// button, its path and the save indicator as they were.
void BarPage::setPic(host::SmallInt n)
{
    bttnobj.attach(host_, objname[n]);
    host_.message(selectPicture);
    if (!host_.fileBrowser(fbi, picfile)) {
        host_.message(cancelledByUser);
        return;
    }
    picpath = sess.getAliasPath(fbi.Alias);
    host::String path = picpath + directorySeparator + picfile;
    if (!host_.readPicture(path, sesspic)) {
        host_.view(pathTitle, path);
        host_.sleep();
        if (!host_.readPicture(path, sesspic)) {
            host_.msgInfo(errorTitle, unreadable + path);
            host_.sleep();
            return;
        }
    }
    if (!storable(host_, path))
        return;
    host::UIObject userpic = bttnobj.child(host_, names::userPic);
    userpic.setVisible(true);
    userpic.setPicture(sesspic);
    bttnpic.set(n, path);
    bttnobj.child(host_, names::number).setVisible(false);
    recordButtonChange();
}

// An empty message is a message: only one never set starts from the prompt.
void BarPage::setMsg(host::SmallInt n)
{
    const host::String preset = bttnmsg.valueOr(n, messagePrompt);
    host::String message = preset;
    host_.view(messageTitle, message);
    host_.sleep();
    if (message == preset || !storable(host_, message))
        return;
    bttnmsg.set(n, message);
    recordButtonChange();
}

}  // namespace bar
