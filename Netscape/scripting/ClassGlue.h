// The glue between the library and its three Java classes: the browser's
// "netscape/plugin/Plugin", the scripting class "brindlemar/tavolin/TavolinPlugin"
// and the observer interface "brindlemar/tavolin/TavolinObserver".
//
// use_ finds a class, looks up the IDs of its members into the class's ID
// cache and keeps a global reference to it; unuse_ forgets both. register_
// and unregister_ bind and unbind the native methods of the two product
// classes. A class that cannot be found raises
// "java/lang/ClassNotFoundException" in the environment with the class name.
// The caches belong to the module and are shared by every embed; an entry
// reads JRI_UNBOUND_ID while its class is not bound.
#pragma once

#include "../plugin/jri.h"

extern "C" {
jref use_netscape_plugin_Plugin(JRIEnv* env);
void unuse_netscape_plugin_Plugin(JRIEnv* env);

jref use_brindlemar_tavolin_TavolinPlugin(JRIEnv* env);
void unuse_brindlemar_tavolin_TavolinPlugin(JRIEnv* env);
jref register_brindlemar_tavolin_TavolinPlugin(JRIEnv* env);
void unregister_brindlemar_tavolin_TavolinPlugin(JRIEnv* env);

jref use_brindlemar_tavolin_TavolinObserver(JRIEnv* env);
void unuse_brindlemar_tavolin_TavolinObserver(JRIEnv* env);
jref register_brindlemar_tavolin_TavolinObserver(JRIEnv* env);
void unregister_brindlemar_tavolin_TavolinObserver(JRIEnv* env);
}

// What a cache entry holds while its class is not bound.
const int32 JRI_UNBOUND_ID = -1;

// Cache entries of "netscape/plugin/Plugin", in lookup order: two fields, then
// six methods.
enum PluginMember : int {
    PLUGIN_PEER_FIELD,
    PLUGIN_WINDOW_FIELD,
    PLUGIN_GET_PEER,
    PLUGIN_INIT,
    PLUGIN_DESTROY,
    PLUGIN_IS_ACTIVE,
    PLUGIN_GET_WINDOW,
    PLUGIN_CONSTRUCTOR,
    PLUGIN_MEMBER_COUNT
};

// Cache entries of "brindlemar/tavolin/TavolinObserver", in lookup order.
enum ObserverMethod : int {
    OBSERVER_ON_ACTIVATE_ENTITY,
    OBSERVER_ON_CREATE_ENTITY_COMPLETE,
    OBSERVER_ON_KCL_EVENT,
    OBSERVER_ON_AFTER_LAST_FRAME,
    OBSERVER_ON_MOUSE_LEAVE,
    OBSERVER_ON_BEFORE_FIRST_FRAME,
    OBSERVER_ON_MOUSE_ENTER,
    OBSERVER_ON_GET_MOVEMENT_VALUES,
    OBSERVER_ON_VIEWPOINT_MOVE,
    OBSERVER_METHOD_COUNT
};

// The scripting class registers 35 natives; its ID cache holds their 35
// methods in registration order with its constructor between the 20th and
// the 21st.
const int TAVOLIN_PLUGIN_NATIVE_COUNT = 35;
const int TAVOLIN_PLUGIN_METHOD_COUNT = 36;

// Read access to the caches; an index outside the cache reads JRI_UNBOUND_ID.
int32 pluginMemberID(int member);
JRIMethodID observerMethodID(int method);
JRIMethodID tavolinPluginMethodID(int index);
// The name of an observer method, as either bridge calls it; "" outside the list.
const char* observerMethodName(int method);
