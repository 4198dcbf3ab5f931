// Which world streams and notices belong to the world the embed wants now.
// Every world request carries NOTIFY_WORLD, so the requests are told apart by
// their URLs and by counting the notices still owed.
#pragma once

#include "DownloadRecord.h"

class WorldRequests {
  public:
    // A script asks for url: from now on only its stream is the world.
    void asked(const char* url);
    // The browser refused that request at once: no stream or notice comes.
    void refused();
    // The embed gives its world up: every request made so far is stale.
    void giveUp();
    // Whether a world stream (notifyData null or NOTIFY_WORLD) of that URL
    // is for the wanted world; a stale request's late stream is not.
    bool takesStream(const void* notifyData, const char* url) const;
    // The plug-in aborts a world stream itself: its notice is no failure.
    void aborting(const void* notifyData);
    // A NOTIFY_WORLD notice: whether it reports that the wanted world failed.
    bool noticeFails(const char* url, NPReason reason);

  private:
    bool current(const char* url) const;

    char url[PATH_BUFFER_SIZE] = {}; // the URL asked for, when it fits
    bool urlKnown = false;
    bool outstanding = false; // a request whose notice has not come
    int32 stale = 0;          // notices still owed by requests given up
    bool scriptAsked = false; // the page's own stream, coming now, would be late
};
