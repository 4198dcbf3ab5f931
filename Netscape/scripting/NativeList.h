// The 35 native methods of "brindlemar/tavolin/TavolinPlugin" as one list, in
// registration order: X(method name, JRI signature) per method. The list is
// kept in two halves because the class's ID lookup takes its constructor
// between the 20th and the 21st method. The registration texts, the ID cache,
// the natives' stub forms and their exports are all made from this one list.
#pragma once

#define TAVOLIN_NATIVES_FIRST_HALF(X)                                                                        \
    X(GetVersion, "([I[I[I)V")                                                                               \
    X(SetCounter, "(SI)V")                                                                                   \
    X(EnableGetMovementValues, "(Z)V")                                                                       \
    X(Advise, "(Lbrindlemar/tavolin/TavolinObserver;)V")                                                     \
    X(EnableOnActivateEntity, "(S)V")                                                                        \
    X(GetLongProperty, "(Ljava/lang/String;Ljava/lang/String;)I")                                            \
    X(GetFloatProperty, "(Ljava/lang/String;Ljava/lang/String;)F")                                           \
    X(SetEntityShowState, "(IZ)V")                                                                           \
    X(SetViewpoint, "(S)V")                                                                                  \
    X(GetWorld, "()Ljava/lang/String;")                                                                      \
    X(SetTrigger, "(Ljava/lang/String;S)V")                                                                  \
    X(ModMarker, "(SS)V")                                                                                    \
    X(GetMarker, "(S)S")                                                                                     \
    X(SetEntityName, "(ILjava/lang/String;)V")                                                               \
    X(SetStringProperty, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V")                        \
    X(SetBoolProperty, "(Ljava/lang/String;Ljava/lang/String;Z)V")                                           \
    X(SetMovementValues, "(SSSSSS)V")                                                                        \
    X(CreateEntity, "(Ljava/lang/String;)I")                                                                 \
    X(EnableOnViewpointMove, "(Z)V")                                                                         \
    X(SetViewpointPosition, "(IIIFFF)V")

#define TAVOLIN_NATIVES_SECOND_HALF(X)                                                                       \
    X(SetWorld, "(Ljava/lang/String;)V")                                                                     \
    X(SetMarker, "(SS)V")                                                                                    \
    X(ModCounter, "(SI)V")                                                                                   \
    X(GetCounter, "(S)I")                                                                                    \
    X(EnableMouse, "(Z)V")                                                                                   \
    X(SetEntityPosition, "(IIIIFFF)V")                                                                       \
    X(DeleteEntity, "(I)V")                                                                                  \
    X(GetTrigger, "(Ljava/lang/String;)S")                                                                   \
    X(GetEntityShowState, "(I)Z")                                                                            \
    X(SetLongProperty, "(Ljava/lang/String;Ljava/lang/String;I)V")                                           \
    X(SetFloatProperty, "(Ljava/lang/String;Ljava/lang/String;F)V")                                          \
    X(GetStringProperty, "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;")                         \
    X(GetBoolProperty, "(Ljava/lang/String;Ljava/lang/String;)Z")                                            \
    X(DoEntityGesture, "(II)V")                                                                              \
    X(GetEntityPosition, "(I[I[I[I[F[F[F)V")

#define TAVOLIN_NATIVES(X) TAVOLIN_NATIVES_FIRST_HALF(X) TAVOLIN_NATIVES_SECOND_HALF(X)
