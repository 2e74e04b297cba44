// SPDX-License-Identifier: MIT
#include "platform/common/PluginLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>

#include "platform/linux/PrivateDir.h"

namespace platform {

namespace {

bool validName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

// Why a library built against another interface than this host's is refused.
std::string otherInterface(const std::string& path, const int* version)
{
    const std::string expected = std::to_string(host::pluginInterfaceVersion);
    const std::string its = version ? "is built for plug-in interface version " + std::to_string(*version)
                                    : "carries no plug-in interface version (" ZENT_INTERFACE_VERSION ")";
    return path + " " + its + ", and this host takes version " + expected + ": rebuild the plug-in for this host";
}

// Libraries stay loaded for the life of the process: documents made by them may
// outlive the caller's handle. One built for another interface is closed at once, so
// that a rebuilt one at the same path can load later.
void* entryPoint(const std::string& dir, const std::string& name, const char* symbol, std::string& error)
{
    if (!validName(name)) {
        error = "not a plug-in name: " + name;
        return nullptr;
    }
    static std::map<std::string, void*> loaded;
    std::string path = dir + "/lib" + name + ".so";
    void*& lib = loaded[path];
    if (!lib) {
        // Loading runs the library's constructors: a file that another user could have
        // written is never opened.
        const linux_host::Trust trust = linux_host::checkPluginFile(path);
        if (!trust) {
            error = trust.why;
            loaded.erase(path);
            return nullptr;
        }
        lib = dlopen(trust.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!lib) {
        const char* why = dlerror();
        error = why ? why : "cannot load " + path;
        loaded.erase(path);
        return nullptr;
    }
    void* entry = dlsym(lib, symbol);
    const auto* version = static_cast<const int*>(dlsym(lib, ZENT_INTERFACE_VERSION));
    // The entry of another interface is never called: what it returns would be misread.
    // A library with neither symbol is not a plug-in at all, and is told so.
    if ((entry || version) && (!version || *version != host::pluginInterfaceVersion)) {
        error = otherInterface(path, version);
        dlclose(lib);
        loaded.erase(path);
        return nullptr;
    }
    if (!entry)
        error = path + " is not a plug-in of this kind (no " + symbol + ")";
    return entry;
}

}  // namespace

std::string programPath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

std::string programDirectory()
{
    std::string path = programPath();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

namespace {

std::string besideProgram(const char* relative)
{
    return (std::filesystem::path(programDirectory()) / relative).lexically_normal().string();
}

}  // namespace

std::string pluginDirectory() { return besideProgram(ZENT_PLUGIN_RELDIR); }

std::string dataDirectory() { return besideProgram(ZENT_DATA_RELDIR); }

std::unique_ptr<host::FormDocument> loadForm(const std::string& dir, const std::string& name, std::string& error)
{
    auto entry = reinterpret_cast<ZentFormEntry>(entryPoint(dir, name, ZENT_FORM_ENTRY, error));
    return entry ? std::unique_ptr<host::FormDocument>(entry()) : nullptr;
}

std::unique_ptr<host::ScriptDocument> loadScript(const std::string& dir, const std::string& name, std::string& error)
{
    auto entry = reinterpret_cast<ZentScriptEntry>(entryPoint(dir, name, ZENT_SCRIPT_ENTRY, error));
    return entry ? std::unique_ptr<host::ScriptDocument>(entry()) : nullptr;
}

}  // namespace platform
