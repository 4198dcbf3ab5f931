// The browser's stream callbacks: every download lands in the temp file of a
// DownloadRecord. A stream whose notifyData is null or NOTIFY_WORLD carries
// the embed's world; any other notifyData is the token of a viewer request.
// Streams of records that are gone, late streams of worlds given up, and
// streams whose final URL leaves what their request was allowed are
// refused; a refused stream keeps no link to a record.
#include <cstdio>
#include <cstring>
#include <new>

#include "../instance/InstanceGuard.h"
#include "../instance/PluginInstance.h"
#include "../plugin/callbacks.h"
#include "Extensions.h"
#include "TempNames.h"

namespace {

PluginInstance* instanceOf(NPP npp) {
    return npp ? static_cast<PluginInstance*>(npp->pdata) : nullptr;
}

// The live record that this stream feeds, or null.
DownloadRecord* streamRecord(PluginInstance* plugin, NPStream* stream) {
    if (!plugin || !stream || !plugin->isLiveRecord(stream->pdata)) return nullptr;
    DownloadRecord* record = static_cast<DownloadRecord*>(stream->pdata);
    return record->stream == stream ? record : nullptr;
}

// Creates the temp file of a viewer request's record.
void createRequestFile(PluginInstance* plugin, DownloadRecord* record, const char* url) {
    char extension[EXTENSION_SIZE];
    if (record->kind == KIND_FILE_FETCH) {
        createUniqueTempFile(*record, plugin->tempDir, ".KVC");
    } else if (record->kind == KIND_URL_READ) {
        plainExtension(url, ".dat", extension);
        createUniqueTempFile(*record, plugin->tempDir, extension);
    } else if (record->kind == KIND_POLICY) {
        createUniqueTempFile(*record, plugin->tempDir, ".xml");
    }
}

// Whether the stream, as the browser reports its final URL after any
// redirect, may feed the record: a policy only from the exact URL asked
// for and within its size, a viewer's request only within the gate's rules.
bool finalUrlAllowed(PluginInstance* plugin, const DownloadRecord* record, const NPStream* stream) {
    if (record->kind == KIND_POLICY)
        return stream->url && record->heldUrl && !strcmp(stream->url, record->heldUrl) &&
               stream->end <= POLICY_MAX_BYTES;
    return plugin->security.allowsFinalUrl(stream->url);
}

// Creates the world's temp file: "temp" and the URL's extension, unless a
// file of that name exists (another embed's world, say), in which case a
// free "tav" name is taken.
void createWorldFile(PluginInstance* plugin, DownloadRecord* record, const char* url) {
    char extension[EXTENSION_SIZE], name[PATH_BUFFER_SIZE];
    plainExtension(url, ".kvw", extension);
    if (!worldTempName(plugin->tempDir, extension, name)) return;
    if (!record->createFile(name)) createUniqueTempFile(*record, plugin->tempDir, extension);
}

// Takes the stream for the record when its file is open; otherwise refuses
// it with no link left between the two, since the browser frees a refused
// stream at once.
NPError takeStream(PluginInstance* plugin, DownloadRecord* record, NPStream* stream, uint16* stype) {
    if (!record->file) {
        plugin->advanceRecord(record, EVENT_STREAM_REFUSED);
        return NPERR_GENERIC_ERROR;
    }
    record->stream = stream;
    stream->pdata = record;
    plugin->advanceRecord(record, EVENT_STREAM_OPENED);
    *stype = NP_NORMAL;
    return NPERR_NO_ERROR;
}

NPError newWorldStream(PluginInstance* plugin, NPStream* stream, uint16* stype) {
    if (!plugin->worldRequests.takesStream(stream->notifyData, stream->url)) return NPERR_GENERIC_ERROR;
    // The world's origin is where the browser found it, after redirects.
    plugin->security.worldArrived(stream->url);
    DownloadRecord* record = new (std::nothrow) DownloadRecord(nullptr, KIND_WORLD, 0);
    if (!record) return NPERR_OUT_OF_MEMORY_ERROR;
    // An earlier world still held is given up with its stream and file.
    if (!plugin->releaseWorldRecord()) {
        delete record;
        return NPERR_INVALID_INSTANCE_ERROR;
    }
    plugin->worldRecord = record;
    createWorldFile(plugin, record, stream->url);
    return takeStream(plugin, record, stream, stype);
}

NPError newRequestStream(PluginInstance* plugin, NPStream* stream, uint16* stype) {
    DownloadRecord* record = plugin->requestOf(stream->notifyData);
    if (!record) return NPERR_GENERIC_ERROR; // a request that is gone
    // Only an asked request takes a stream; one let go of is answered by
    // refusing it, one that a stream already fed or that is over takes none.
    if (record->state != RECORD_ASKED) {
        if (record->state == RECORD_AWAITING_BROWSER && !record->stream)
            plugin->advanceRecord(record, EVENT_STREAM_REFUSED);
        return NPERR_GENERIC_ERROR;
    }
    if (!finalUrlAllowed(plugin, record, stream)) {
        // Refused before a byte reaches a file: the request ends failed.
        if (record->kind != KIND_POLICY) ++plugin->security.refusals;
        plugin->advanceRecord(record, EVENT_STREAM_REFUSED);
        return NPERR_GENERIC_ERROR;
    }
    createRequestFile(plugin, record, stream->url);
    return takeStream(plugin, record, stream, stype);
}

} // namespace

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream* stream, NPBool, uint16* stype) {
    PluginInstance* plugin = instanceOf(instance);
    if (!plugin) return NPERR_INVALID_INSTANCE_ERROR;
    if (!stream || !stype) return NPERR_INVALID_PARAM;
    stream->pdata = nullptr;
    return isWorldNotify(stream->notifyData) ? newWorldStream(plugin, stream, stype)
                                             : newRequestStream(plugin, stream, stype);
}

int32 NPP_Write(NPP instance, NPStream* stream, int32, int32 len, void* buffer) {
    PluginInstance* plugin = instanceOf(instance);
    DownloadRecord* record = streamRecord(plugin, stream);
    if (!record || !record->file || len < 0 || (len > 0 && !buffer)) return -1;
    // A piece that completes the announced length is the last one.
    bool last = stream->end && static_cast<uint64_t>(record->written) + static_cast<uint32>(len) >= stream->end;
    record->append(buffer, static_cast<uint32>(len), last);
    // A policy longer than any taken is cut off here; it grants nothing.
    if (record->kind == KIND_POLICY && record->written > POLICY_MAX_BYTES) return -1;
    // Progress is the wanted world's alone.
    if (record != plugin->worldRecord) return len;
    plugin->progressPercent =
        stream->end ? static_cast<int32>(static_cast<uint64_t>(record->written) * 100 / stream->end) : 0;
    plugin->paintStatusIfChanged();
    return len;
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    PluginInstance* plugin = instanceOf(instance);
    DownloadRecord* record = streamRecord(plugin, stream);
    if (!record) return NPERR_INVALID_PARAM;

    // Completeness is judged by the file's length alone, once it holds
    // every byte that was gathered; a policy must also have ended well,
    // since a cut one without an announced length would pass for whole.
    record->settle();
    bool complete = record->stored >= stream->end && (record->kind != KIND_POLICY || reason == NPRES_DONE);
    if (record->closeAtEnd) record->closeFile();
    record->stream = nullptr;
    stream->pdata = nullptr;
    bool wantedWorld = record == plugin->worldRecord;
    plugin->advanceRecord(record, EVENT_STREAM_ENDED, complete);
    if (!wantedWorld) return NPERR_NO_ERROR; // a request's, or a record let go of (now destroyed)

    plugin->worldUrl[0] = '\0';
    if (!complete) return NPERR_NO_ERROR;
    plugin->worldComplete = 1;
    // A URL too long for worldUrl is not cut into a different one: the
    // world still starts, without a URL of its own.
    if (stream->url && strlen(stream->url) < PATH_BUFFER_SIZE)
        snprintf(plugin->worldUrl, PATH_BUFFER_SIZE, "%s", stream->url);
    plugin->launchViewer(record->path);
    return NPERR_NO_ERROR;
}

void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData) {
    PluginInstance* plugin = instanceOf(instance);
    if (!notifyData || !plugin) return;
    if (isWorldNotify(notifyData)) {
        if (plugin->worldRequests.noticeFails(url, reason)) {
            plugin->state = STATE_FAILED;
            plugin->paintStatus();
        }
        return;
    }
    if (DownloadRecord* record = plugin->requestOf(notifyData))
        plugin->advanceRecord(record, EVENT_REQUEST_OVER);
}
