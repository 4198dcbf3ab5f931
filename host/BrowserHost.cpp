#include "BrowserHost.h"

#include <cstdlib>
#include <cstring>

#include "PluginProcess.h"

namespace {

BrowserHost* activeHost;

BrowserCall& record(const char* name, NPP instance = nullptr) {
    BrowserHost* host = BrowserHost::current();
    host->calls.push_back(BrowserCall());
    BrowserCall& call = host->calls.back();
    call.name = name;
    call.instance = instance;
    return call;
}

// Lets the test react to the call just recorded; the call is copied, since
// the reaction may record further calls.
void react() {
    if (activeHost->onCall) {
        BrowserCall call = activeHost->calls.back();
        activeHost->onCall(call);
    }
}

void setTarget(BrowserCall& call, const char* target) {
    call.targetNull = target == nullptr;
    call.target = target ? target : "";
}

// The message that asks the loop window to serve the next waiting request.
const UINT SERVE_REQUEST = WM_APP + 0x140;
// What a freed stream is filled with.
const unsigned char POISON = 0xDD;

NPError hostGetURL(NPP instance, const char* url, const char* target) {
    BrowserCall& call = record("geturl", instance);
    call.url = url ? url : "";
    setTarget(call, target);
    react();
    // A script link runs in the page whatever its target.
    if (BrowserHost::runsScript(call.url)) activeHost->scriptsRun.push_back(call.url);
    // A link into a frame or window navigates; only a null target streams to the plug-in.
    if (!activeHost->realStreams || target) return activeHost->getURLResult;
    return activeHost->serveRequest(instance, call.url, nullptr, false, activeHost->getURLResult);
}

NPError hostPostURL(NPP instance, const char* url, const char* target, uint32, const char*, NPBool) {
    BrowserCall& call = record("posturl", instance);
    call.url = url ? url : "";
    setTarget(call, target);
    return activeHost->postURLResult;
}

NPError hostRequestRead(NPStream* stream, NPByteRange*) {
    record("requestread").stream = stream;
    return NPERR_NO_ERROR;
}

NPError hostNewStream(NPP instance, NPMIMEType, const char* target, NPStream**) {
    setTarget(record("newstream", instance), target);
    return activeHost->newStreamResult;
}

int32 hostWrite(NPP instance, NPStream* stream, int32, void*) {
    record("write", instance).stream = stream;
    return activeHost->writeResult;
}

NPError hostDestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    BrowserCall& call = record("destroystream", instance);
    call.stream = stream;
    call.reason = reason;
    react();
    if (!activeHost->realStreams) return activeHost->destroyStreamResult;
    if (!activeHost->isOpen(stream)) {
        ++activeHost->freedStreamsNamed;
        return NPERR_INVALID_PARAM;
    }
    activeHost->endStream(stream, reason);
    return NPERR_NO_ERROR;
}

void hostStatus(NPP instance, const char* message) {
    record("status", instance).text = message ? message : "";
    react();
}

const char* hostUserAgent(NPP instance) {
    record("uagent", instance);
    return activeHost->userAgent;
}

void* hostMemAlloc(uint32 size) {
    record("memalloc");
    void* memory = malloc(size);
    if (memory) activeHost->allocations.insert(memory);
    return memory;
}

void hostMemFree(void* ptr) {
    record("memfree");
    activeHost->allocations.erase(ptr);
    free(ptr);
}

uint32 hostMemFlush(uint32) {
    record("memflush");
    return 0;
}

void hostReloadPlugins(NPBool) {
    record("reloadplugins");
}

JRIEnv* hostGetJavaEnv() {
    record("getJavaEnv");
    return activeHost->javaEnv;
}

jref hostGetJavaPeer(NPP instance) {
    record("getJavaPeer", instance);
    return activeHost->javaPeer;
}

NPError hostGetURLNotify(NPP instance, const char* url, const char* target, void* notifyData) {
    BrowserCall& call = record("geturlnotify", instance);
    call.url = url ? url : "";
    setTarget(call, target);
    call.notifyData = notifyData;
    react();
    if (BrowserHost::runsScript(call.url)) activeHost->scriptsRun.push_back(call.url);
    if (!activeHost->realStreams) return activeHost->getURLNotifyResult;
    return activeHost->serveRequest(instance, call.url, notifyData, true, activeHost->getURLNotifyResult);
}

NPError hostPostURLNotify(NPP instance, const char* url, const char* target, uint32, const char*, NPBool,
                          void* notifyData) {
    BrowserCall& call = record("posturlnotify", instance);
    call.url = url ? url : "";
    setTarget(call, target);
    call.notifyData = notifyData;
    return activeHost->postURLResult;
}

NPError hostGetValue(NPP instance, NPNVariable variable, void* value) {
    record("getvalue", instance).text = std::to_string(variable);
    react(); // the page's script may run while the browser answers
    if (variable == NPNVDocumentOrigin && activeHost->answersDocumentOrigin && value) {
        // The browser's allocation: the plug-in frees it with memfree.
        const std::string& origin = activeHost->documentOrigin;
        char* text = static_cast<char*>(hostMemAlloc(static_cast<uint32>(origin.size() + 1)));
        memcpy(text, origin.c_str(), origin.size() + 1);
        *static_cast<char**>(value) = text;
        return NPERR_NO_ERROR;
    }
    if (variable == NPNVWindowNPObject && activeHost->answersWindowObject && value) {
        // Retained for the plug-in, which releases it.
        ScriptRuntime& script = activeHost->script;
        NPObject* location = script.newPageObject({{"href", scriptString(activeHost->pageLocation)}});
        NPObject* window = script.newPageObject({{"location", scriptObject(location)}});
        script.release(location); // the window holds it
        *static_cast<NPObject**>(value) = window;
        return NPERR_NO_ERROR;
    }
    return NPERR_GENERIC_ERROR;
}

NPError hostSetValue(NPP instance, NPPVariable, void*) {
    record("setvalue", instance);
    return NPERR_GENERIC_ERROR;
}

} // namespace

BrowserHost::BrowserHost(uint16 version) : funcs() {
    funcs.size = sizeof(NPNetscapeFuncs);
    funcs.version = version;
    funcs.geturl = hostGetURL;
    funcs.posturl = hostPostURL;
    funcs.requestread = hostRequestRead;
    funcs.newstream = hostNewStream;
    funcs.write = hostWrite;
    funcs.destroystream = hostDestroyStream;
    funcs.status = hostStatus;
    funcs.uagent = hostUserAgent;
    funcs.memalloc = hostMemAlloc;
    funcs.memfree = hostMemFree;
    funcs.memflush = hostMemFlush;
    funcs.reloadplugins = hostReloadPlugins;
    funcs.getJavaEnv = hostGetJavaEnv;
    funcs.getJavaPeer = hostGetJavaPeer;
    funcs.geturlnotify = hostGetURLNotify;
    funcs.posturlnotify = hostPostURLNotify;
    funcs.getvalue = hostGetValue;
    funcs.setvalue = hostSetValue;
    activeHost = this;
}

BrowserHost::~BrowserHost() {
    if (loopWindow) DestroyWindow(loopWindow);
    if (activeHost == this) activeHost = nullptr;
}

void BrowserHost::behaveLikeRealBrowser(const NPPluginFuncs* pluginTable, Delivery when) {
    plugin = pluginTable;
    realStreams = true;
    delivery = when;
    if (when != Delivery::LATER || loopWindow) return;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = loopProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TavolinHostLoop";
    RegisterClassA(&windowClass); // fails harmlessly when a host before registered it
    loopWindow = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
}

LRESULT CALLBACK BrowserHost::loopProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != SERVE_REQUEST || !activeHost || activeHost->pending.empty())
        return DefWindowProcA(window, message, wParam, lParam);
    Request next = activeHost->pending.front();
    activeHost->pending.pop_front();
    activeHost->serve(next.npp, next.url, next.notifyData, next.notify);
    return 0;
}

NPError BrowserHost::serveRequest(NPP npp, const std::string& url, void* notifyData, bool notify,
                                  NPError answer) {
    auto found = resources.find(url);
    if (answer == NPERR_NO_ERROR && found != resources.end()) answer = found->second.refusal;
    if (answer != NPERR_NO_ERROR) return answer; // refused at once: nothing follows
    if (delivery == Delivery::AT_ONCE) {
        serve(npp, url, notifyData, notify);
    } else if (delivery == Delivery::LATER) {
        pending.push_back({npp, url, notifyData, notify});
        PostMessageA(loopWindow, SERVE_REQUEST, 0, 0);
    }
    return NPERR_NO_ERROR;
}

size_t BrowserHost::deliverPending() {
    size_t served = 0;
    while (!pending.empty()) {
        Request next = pending.front();
        pending.pop_front();
        serve(next.npp, next.url, next.notifyData, next.notify);
        ++served;
    }
    return served;
}

bool BrowserHost::runsScript(const std::string& url) {
    // As browsers read a URL's scheme: leading blanks and control characters
    // skipped, tabs and line breaks anywhere dropped, any case.
    size_t at = 0;
    while (at < url.size() && static_cast<unsigned char>(url[at]) <= 0x20)
        ++at;
    std::string scheme;
    for (; at < url.size() && url[at] != ':'; ++at) {
        if (url[at] == '\t' || url[at] == '\n' || url[at] == '\r') continue;
        scheme += static_cast<char>(tolower(static_cast<unsigned char>(url[at])));
    }
    if (at >= url.size()) return false;
    return scheme == "javascript" || scheme == "vbscript" || scheme == "data" || scheme == "livescript" ||
           scheme == "mocha";
}

std::string BrowserHost::finalUrl(const std::string& url) const {
    std::string at = url;
    for (int hop = 0; hop < 20; ++hop) {
        auto next = redirects.find(at);
        if (next == redirects.end()) break;
        at = next->second;
    }
    return at;
}

namespace {

// "scheme://host[:port]" as the URL writes it, or the URL itself.
std::string originOf(const std::string& url) {
    size_t authority = url.find("://");
    if (authority == std::string::npos) return url;
    size_t end = url.find_first_of("/?#", authority + 3);
    return url.substr(0, end);
}

} // namespace

void BrowserHost::serve(NPP npp, const std::string& asked, void* notifyData, bool notify) {
    if (runsScript(asked)) {
        // The script has run in the page; its result comes back as a stream.
        if (!notify) return;
        NPStream* stream =
            openStream(npp, asked, notifyData, notify, static_cast<uint32>(scriptResult.size()));
        if (stream && writeStream(stream, scriptResult) && isOpen(stream)) endStream(stream, NPRES_DONE);
        return;
    }
    // Every hop is a request of its own, with the user's credentials.
    std::string url = asked;
    for (int hop = 0;; ++hop) {
        network.push_back({url, originOf(url)});
        ++credentialsSent[originOf(url)];
        auto next = redirects.find(url);
        if (next == redirects.end() || hop >= 20) break;
        url = next->second;
    }
    auto found = resources.find(url);
    if (found == resources.end() || found->second.failure != NPRES_DONE) {
        NPReason reason =
            found == resources.end() ? static_cast<NPReason>(NPRES_NETWORK_ERR) : found->second.failure;
        if (notify) this->notify(npp, asked, reason, notifyData);
        return;
    }
    const Resource resource = found->second; // the test may change the resources meanwhile
    size_t length = resource.cut < resource.bytes.size() ? resource.cut : resource.bytes.size();
    NPStream* stream = openStream(npp, url, notifyData, notify,
                                  resource.announced ? static_cast<uint32>(resource.bytes.size()) : 0);
    if (!stream) return;
    HostStream* slot = slotOf(stream);
    unsigned generation = slot->generation;
    size_t chunk = resource.chunk ? resource.chunk : (length ? length : 1);
    for (size_t at = 0; at < length; at += chunk) {
        if (!writeStream(stream, resource.bytes.substr(at, chunk))) return;
        // The plug-in may have ended the stream from inside its write.
        if (!slot->open || slot->generation != generation) return;
    }
    if (!slot->open || slot->generation != generation) return;
    endStream(stream, length < resource.bytes.size() ? NPRES_NETWORK_ERR : NPRES_DONE);
}

NPStream* BrowserHost::openStream(NPP npp, const std::string& url, void* notifyData, bool notify,
                                  uint32 end) {
    HostStream* slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
        ++addressesReused;
    } else {
        slots.emplace_back();
        slot = &slots.back();
    }
    slot->url = url;
    slot->npp = npp;
    slot->notifyData = notifyData;
    slot->notify = notify;
    slot->open = true;
    ++slot->generation;
    slot->stream = NPStream();
    slot->stream.url = slot->url.c_str();
    slot->stream.end = end;
    slot->stream.notifyData = notifyData;
    uint16 type = NP_NORMAL;
    NPError answer =
        plugin->newstream(npp, const_cast<char*>("application/octet-stream"), &slot->stream, 0, &type);
    if (answer == NPERR_NO_ERROR) return &slot->stream;
    // Refused: freed at once, without NPP_DestroyStream.
    std::string copy = url;
    freeStream(*slot);
    if (notify) this->notify(npp, copy, NPRES_NETWORK_ERR, notifyData);
    return nullptr;
}

bool BrowserHost::writeStream(NPStream* stream, const std::string& bytes) {
    HostStream* slot = slotOf(stream);
    if (!slot || !slot->open) return false;
    unsigned generation = slot->generation;
    if (plugin->writeready) plugin->writeready(slot->npp, stream);
    int32 taken = plugin->write(slot->npp, stream, 0, static_cast<int32>(bytes.size()),
                                const_cast<char*>(bytes.data()));
    if (!slot->open || slot->generation != generation) return false;
    if (taken >= 0) return true;
    endStream(stream, NPRES_NETWORK_ERR);
    return false;
}

void BrowserHost::endStream(NPStream* stream, NPReason reason) {
    HostStream* slot = slotOf(stream);
    if (!slot || !slot->open) return;
    slot->open = false; // a call back into the host for it now names a stream being freed
    NPP npp = slot->npp;
    std::string url = slot->url;
    void* notifyData = slot->notifyData;
    bool notifies = slot->notify;
    plugin->destroystream(npp, stream, reason);
    freeStream(*slot);
    if (notifies) notify(npp, url, reason, notifyData);
}

void BrowserHost::notify(NPP npp, const std::string& url, NPReason reason, void* notifyData) {
    if (plugin->urlnotify) plugin->urlnotify(npp, url.c_str(), reason, notifyData);
}

void BrowserHost::freeStream(HostStream& slot) {
    slot.open = false;
    if (onStreamFreed) onStreamFreed(&slot.stream);
    memset(&slot.stream, POISON, sizeof slot.stream);
    slot.url.assign(64, static_cast<char>(POISON));
    freeSlots.push_back(&slot);
}

BrowserHost::HostStream* BrowserHost::slotOf(const NPStream* stream) {
    for (HostStream& slot : slots)
        if (&slot.stream == stream) return &slot;
    return nullptr;
}

const BrowserHost::HostStream* BrowserHost::slotOf(const NPStream* stream) const {
    for (const HostStream& slot : slots)
        if (&slot.stream == stream) return &slot;
    return nullptr;
}

bool BrowserHost::isOpen(const NPStream* stream) const {
    const HostStream* slot = slotOf(stream);
    return slot && slot->open;
}

std::vector<NPStream*> BrowserHost::openStreams(NPP npp) const {
    std::vector<NPStream*> found;
    for (const HostStream& slot : slots)
        if (slot.open && slot.npp == npp) found.push_back(const_cast<NPStream*>(&slot.stream));
    return found;
}

NPError BrowserHost::destroyInstance(NPP npp) {
    OrdinaryWindows acting; // a call into a plug-in process
    for (NPStream* stream : openStreams(npp))
        endStream(stream, NPRES_USER_BREAK);
    for (auto request = pending.begin(); request != pending.end();)
        request = request->npp == npp ? pending.erase(request) : request + 1;
    return plugin->destroy(npp, nullptr);
}

BrowserHost* BrowserHost::current() {
    return activeHost;
}

std::vector<BrowserCall> BrowserHost::callsTo(const std::string& name) const {
    std::vector<BrowserCall> found;
    for (const BrowserCall& call : calls)
        if (call.name == name) found.push_back(call);
    return found;
}

std::vector<std::string> BrowserHost::dataUrlsAsked() const {
    std::vector<std::string> asked;
    for (const BrowserCall& call : callsTo("geturlnotify"))
        if (call.url.find("/crossdomain.xml") == std::string::npos) asked.push_back(call.url);
    return asked;
}

std::vector<std::string> BrowserHost::callNames() const {
    std::vector<std::string> names;
    for (const BrowserCall& call : calls)
        names.push_back(call.name);
    return names;
}
