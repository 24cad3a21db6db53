/*
 * Forwards the player's events to static methods of one Java class. install registers a single
 * listener with HostCallbacks; each of its overrides supplies a method name, a JNI signature and a
 * lambda that makes the call, while callStatic does the lookup before it and the clean-up after
 * it. The signature, the lambda's casts and the Java method must agree, because the variadic JNI
 * call checks none of them.
 */
#include "jni/JavaCallbacks.h"

#include "common/TavoLog.h"
#include "core/HostCallbacks.h"
#include "engine/platform/JniHelper.h"

namespace JavaCallbacks {

const char* const kPlayerControllerClass = "com/tavo/stagekit/StagekitPlayerController";

namespace {

// The host's static methods. Each looks the class and method up on every call and
// returns silently when either is missing (or when no Java VM is loaded).
class JavaHost : public HostCallbacks::HostListener {
public:
    void onPlayState(int state) override {
        callStatic("setPlayState", "(I)V", [&](engine::JniMethodInfo& info) {
            info.env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jint>(state));
        });
    }
    void onCurrentTime(long long ms) override {
        callStatic("setCurrentPlayTime", "(J)V", [&](engine::JniMethodInfo& info) {
            info.env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jlong>(ms));
        });
    }
    void onCurrentPlayId(int id) override {
        callStatic("setCurrentPlayId", "(I)V", [&](engine::JniMethodInfo& info) {
            info.env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jint>(id));
        });
    }
    void onScreenPngFilePath(const std::string& path) override {
        callStatic("setScreenPngFilePath", "(Ljava/lang/String;)V", [&](engine::JniMethodInfo& info) {
            jstring text = engine::JniHelper::newStringUTF(info.env, path);
            info.env->CallStaticVoidMethod(info.classID, info.methodID, text);
            // DeleteLocalRef is one of the JNI calls permitted while an exception is pending, so
            // it may run before callStatic clears one.
            info.env->DeleteLocalRef(text);
        });
    }

private:
    template <typename Call>
    static void callStatic(const char* method, const char* signature, Call&& call) {
        engine::JniMethodInfo info;
        if (!engine::JniHelper::getStaticMethodInfo(info, kPlayerControllerClass, method, signature))
            return;
        call(info);
        clearCallbackException(info.env, method);
        // A natively attached thread has no Java caller to return to, so its local references
        // would otherwise last until it detaches.
        info.env->DeleteLocalRef(info.classID);
    }
};

}  // namespace

void clearCallbackException(JNIEnv* env, const char* callback) {
    if (!env->ExceptionCheck()) return;
    env->ExceptionClear();
    LOGW("%s threw; exception cleared", callback);
}

void install() {
    static JavaHost host;  // lives as long as the library
    HostCallbacks::setHostBridge(&host);
}

}  // namespace JavaCallbacks
