// The browser's stream callbacks: every download lands in the temp file of a
// DownloadRecord. A stream whose notifyData is null or NOTIFY_WORLD carries
// the embed's world; any other notifyData is the record of a viewer request.
// Records that are gone (given up, cancelled, or the instance ended) are
// recognised and refused, never touched.
#include <new>

#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../plugin/callbacks.h"
#include "../viewer/Atoms.h"
#include "../viewer/protocol.h"
#include "Extensions.h"
#include "TempNames.h"

namespace {

PluginInstance* instanceOf(NPP npp) {
    return npp ? static_cast<PluginInstance*>(npp->pdata) : nullptr;
}

// The live record that feeds this stream, or null.
DownloadRecord* streamRecord(PluginInstance* plugin, NPStream* stream) {
    if (!plugin || !stream || !plugin->isLiveRecord(stream->pdata)) return nullptr;
    DownloadRecord* record = static_cast<DownloadRecord*>(stream->pdata);
    return record->stream == stream ? record : nullptr;
}

// Opens the temp file of a viewer request's record.
void openRequestFile(PluginInstance* plugin, DownloadRecord* record, const char* url) {
    char extension[EXTENSION_SIZE];
    if (record->kind == KIND_FILE_FETCH) {
        if (plugin->uniqueTempName(".KVC", record->path)) record->file = fopen(record->path, "wb");
    } else if (record->kind == KIND_URL_READ) {
        // Read back while it grows.
        plainExtension(url, ".dat", extension);
        if (plugin->uniqueTempName(extension, record->path)) record->file = fopen(record->path, "w+b");
    }
}

// Opens the world's temp file: "temp" and the URL's extension, unless another
// embed's world holds that name, in which case a free one is taken.
void openWorldFile(PluginInstance* plugin, DownloadRecord* record, const char* url) {
    char extension[EXTENSION_SIZE];
    plainExtension(url, ".kvw", extension);
    bool named = worldTempName(plugin->tempDir, extension, record->path);
    if (named && GetFileAttributesA(record->path) != INVALID_FILE_ATTRIBUTES)
        named = plugin->uniqueTempName(extension, record->path);
    if (named) record->file = fopen(record->path, "wb");
}

} // namespace

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream* stream, NPBool, uint16* stype) {
    PluginInstance* plugin = instanceOf(instance);
    if (!plugin) return NPERR_INVALID_INSTANCE_ERROR;
    if (!stream || !stype) return NPERR_INVALID_PARAM;

    DownloadRecord* record;
    if (isWorldNotify(stream->notifyData)) {
        record = new (std::nothrow) DownloadRecord(stream, KIND_WORLD, 0);
        if (!record) return NPERR_OUT_OF_MEMORY_ERROR;
        // An earlier world still held is given up with its stream and file.
        if (DownloadRecord* earlier = plugin->worldRecord) {
            plugin->worldRecord = nullptr;
            if (earlier->stream) NPN_DestroyStream(instance, earlier->stream, NPRES_USER_BREAK);
            delete earlier;
        }
        plugin->worldRecord = record;
        openWorldFile(plugin, record, stream->url);
    } else {
        // A request that is gone, or that a stream already feeds, takes no stream.
        if (!plugin->isLiveRecord(stream->notifyData)) return NPERR_GENERIC_ERROR;
        record = static_cast<DownloadRecord*>(stream->notifyData);
        if (record->stream || record->file || record->finished) return NPERR_GENERIC_ERROR;
        openRequestFile(plugin, record, stream->url);
    }
    record->stream = stream;
    stream->pdata = record;
    if (!record->file) return NPERR_GENERIC_ERROR;
    *stype = NP_NORMAL;
    return NPERR_NO_ERROR;
}

int32 NPP_Write(NPP instance, NPStream* stream, int32, int32 len, void* buffer) {
    PluginInstance* plugin = instanceOf(instance);
    DownloadRecord* record = streamRecord(plugin, stream);
    if (!record || !record->file || len < 0 || (len > 0 && !buffer)) return -1;
    {
        RecordLock lock(*record);
        record->written += static_cast<uint32>(len);
        fwrite(buffer, 1, static_cast<size_t>(len), record->file);
    }
    if (record->kind != KIND_WORLD) return len;
    plugin->progressPercent =
        stream->end ? static_cast<int32>(static_cast<uint64_t>(record->written) * 100 / stream->end) : 0;
    plugin->paintStatusIfChanged();
    return len;
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason) {
    PluginInstance* plugin = instanceOf(instance);
    DownloadRecord* record = streamRecord(plugin, stream);
    if (!record) return NPERR_INVALID_PARAM;

    // Completeness is judged by the file's length alone; a stream that never
    // had a file counts as short.
    long length = record->file ? ftell(record->file) : -1;
    bool complete = length >= 0 && static_cast<uint32>(length) >= stream->end;
    if (record->closeAtEnd && record->file) {
        fclose(record->file);
        record->file = nullptr;
    }
    record->stream = nullptr;
    record->finished = 1;
    stream->pdata = nullptr;

    switch (record->kind) {
    case KIND_WORLD:
        plugin->worldUrl[0] = '\0';
        if (!complete) break;
        plugin->worldComplete = 1;
        // A URL too long for worldUrl is not cut into a different one: the
        // world still starts, without a URL of its own.
        if (stream->url && strlen(stream->url) < PATH_BUFFER_SIZE)
            snprintf(plugin->worldUrl, PATH_BUFFER_SIZE, "%s", stream->url);
        plugin->launchViewer(record->path);
        break;
    case KIND_URL_READ:
        // Closed by the viewer while the stream ran: nothing more can read it.
        if (record->closeAtEnd) delete plugin->closedReads.unlink(record->id);
        break;
    case KIND_FILE_FETCH:
        // Only a known viewer hears of it; the atom is added only for a notice that can go out.
        if (complete && plugin->viewerWindow) {
            ATOM atom = noticeAtom(record->path);
            postNotice(plugin->viewerWindow, VWM_FETCH_DONE, atom, record->requestId, atom);
        }
        break;
    }
    return NPERR_NO_ERROR;
}

void NPP_URLNotify(NPP instance, const char*, NPReason reason, void* notifyData) {
    PluginInstance* plugin = instanceOf(instance);
    if (!notifyData || !plugin) return;
    if (isWorldNotify(notifyData)) {
        if (reason != NPRES_DONE) {
            plugin->state = STATE_FAILED;
            plugin->paintStatus();
        }
        return;
    }
    if (!plugin->isLiveRecord(notifyData)) return;
    DownloadRecord* record = static_cast<DownloadRecord*>(notifyData);
    record->requestOver = 1;
    if (reason != NPRES_DONE) record->finished = 1;
    // A read the viewer closed before any stream came is over now.
    if (!record->stream && plugin->closedReads.holds(record)) delete plugin->closedReads.unlink(record->id);
}
