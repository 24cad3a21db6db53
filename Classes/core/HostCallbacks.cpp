#include "HostCallbacks.h"

#include <atomic>
#include <string>

#include "common/TavoLog.h"
#include "engine/platform/JniHelper.h"

namespace HostCallbacks {

const char* const kPlayerControllerClass = "com/tavo/stagekit/StagekitPlayerController";

namespace {

std::atomic<HostListener*> g_listener{nullptr};

template <typename Call>
void callStatic(const char* method, const char* signature, Call&& call) {
    engine::JniMethodInfo info;
    if (!engine::JniHelper::getStaticMethodInfo(info, kPlayerControllerClass, method, signature)) return;
    call(info);
    clearCallbackException(info.env, method);
    info.env->DeleteLocalRef(info.classID);
}

}  // namespace

void setNativeListener(HostListener* listener) { g_listener.store(listener); }

void clearCallbackException(JNIEnv* env, const char* callback) {
    if (!env->ExceptionCheck()) return;
    env->ExceptionClear();
    LOGW("%s threw; exception cleared", callback);
}

void setPlayerState(int state) {
    if (HostListener* l = g_listener.load()) l->onPlayState(state);
    callStatic("setPlayState", "(I)V", [&](engine::JniMethodInfo& info) {
        info.env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jint>(state));
    });
}

void setCurrentTime(long long ms) {
    if (HostListener* l = g_listener.load()) l->onCurrentTime(ms);
    callStatic("setCurrentPlayTime", "(J)V", [&](engine::JniMethodInfo& info) {
        info.env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jlong>(ms));
    });
}

void setCurrentPlayId(int id) {
    if (HostListener* l = g_listener.load()) l->onCurrentPlayId(id);
    callStatic("setCurrentPlayId", "(I)V", [&](engine::JniMethodInfo& info) {
        info.env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jint>(id));
    });
}

void setScreenPngFilePath(const char* path) {
    if (HostListener* l = g_listener.load()) l->onScreenPngFilePath(path ? path : "");
    callStatic("setScreenPngFilePath", "(Ljava/lang/String;)V", [&](engine::JniMethodInfo& info) {
        jstring text = engine::JniHelper::newStringUTF(info.env, path ? path : "");
        info.env->CallStaticVoidMethod(info.classID, info.methodID, text);
        info.env->DeleteLocalRef(text);
    });
}

}  // namespace HostCallbacks
