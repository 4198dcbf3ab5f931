#include "InstanceGuard.h"

Guarded::~Guarded() {
    for (GuardLink* guard = guards; guard; guard = guard->next)
        guard->watched = nullptr;
}

GuardLink::GuardLink(Guarded* object) : watched(object) {
    if (!object) return;
    next = object->guards;
    object->guards = this;
}

GuardLink::~GuardLink() {
    if (!watched) return;
    // Guards live on the stack and usually go in the reverse order of their
    // making, but the list does not rely on it.
    for (GuardLink** link = &watched->guards; *link; link = &(*link)->next) {
        if (*link != this) continue;
        *link = next;
        break;
    }
}
