#include "BrowserHost.h"

#include <cstdlib>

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

NPError hostGetURL(NPP instance, const char* url, const char* target) {
    BrowserCall& call = record("geturl", instance);
    call.url = url ? url : "";
    setTarget(call, target);
    react();
    return activeHost->getURLResult;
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
    return activeHost->destroyStreamResult;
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
    return activeHost->getURLNotifyResult;
}

NPError hostPostURLNotify(NPP instance, const char* url, const char* target, uint32, const char*, NPBool,
                          void* notifyData) {
    BrowserCall& call = record("posturlnotify", instance);
    call.url = url ? url : "";
    setTarget(call, target);
    call.notifyData = notifyData;
    return activeHost->postURLResult;
}

NPError hostGetValue(NPP instance, NPNVariable, void*) {
    record("getvalue", instance);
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
    if (activeHost == this) activeHost = nullptr;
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

std::vector<std::string> BrowserHost::callNames() const {
    std::vector<std::string> names;
    for (const BrowserCall& call : calls)
        names.push_back(call.name);
    return names;
}
