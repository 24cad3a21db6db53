/*
 * Action names indexed by SpriteActionType, so both orders must match.
 */
#include "PlayMsg.h"

const std::vector<std::string> ActionMsg::sActionName = {"play", "pause", "resume", "stop", "seek", "scaleMove",
                                                          "changePos"};
