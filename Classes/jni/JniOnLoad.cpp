// The library's entry point for a Java VM: System.loadLibrary("tavo") lands here.
#include <jni.h>

#include "common/Boundary.h"
#include "engine/platform/JniHelper.h"
#include "jni/HostObjects.h"
#include "jni/JavaCallbacks.h"

// The classes the library calls back are found now, on the loading thread, whose
// class loader sees the host's classes; the library's own threads call back through
// these references later. A class missing now is looked up again on each callback.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) try {
    engine::JniHelper::setJavaVM(vm);
    JNIEnv* env = engine::JniHelper::getEnv();
    if (env) {
        engine::JniHelper::cacheClass(env, JavaCallbacks::kPlayerControllerClass);
        engine::JniHelper::cacheClass(env, HostObjects::kChangeSoundClass);
    }
    JavaCallbacks::install();
    return JNI_VERSION_1_6;
} catch (...) {
    return failedAtBoundary(__func__, jint{JNI_ERR});
}
