// Natives of com.tavo.stagekit.TavoNativeInterface: the GL context attributes the
// host's GL surface is made with (before the surface exists), and the headless
// engine of a machine without the host's GL view. Any host thread.
#include <jni.h>

#include "TavoEngine.h"

#include "common/Boundary.h"
#include "engine/platform/AndroidLog.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLView.h"

extern "C" {

// Calls initGLContextAttrs before reading GLView, so that whatever it stores there is already in
// the returned array. Without an application the values are those GLView holds by itself.
JNIEXPORT jintArray JNICALL Java_com_tavo_stagekit_TavoNativeInterface_getGLContextAttrs(JNIEnv* env, jclass) try {
    engine::androidLogWrite(engine::LOG_PRIORITY_DEBUG, "main", "getGLContextAttrs");
    if (engine::Application* app = engine::Application::getInstance()) app->initGLContextAttrs();
    const engine::GLContextAttrs attrs = engine::GLView::getGLContextAttrs();
    // The array carries no names, so the host has to read it by position: red, green, blue, alpha,
    // depth, stencil.
    const jint bits[6] = {attrs.redBits, attrs.greenBits, attrs.blueBits, attrs.alphaBits, attrs.depthBits,
                          attrs.stencilBits};
    jintArray result = env->NewIntArray(6);
    // NewIntArray returns null with an OutOfMemoryError pending, and filling the array must then
    // be skipped. The null goes back and Java throws the error.
    if (result) env->SetIntArrayRegion(result, 0, 6, bits);
    return result;
} catch (...) {
    // A C++ exception must not unwind into the virtual machine, so it ends here and null stands
    // for the array.
    return failedAtBoundary(__func__, jintArray{});
}

JNIEXPORT jint JNICALL Java_com_tavo_stagekit_TavoNativeInterface_nativeEngineStart(JNIEnv*, jclass, jint width,
                                                                                     jint height) try {
    return TavoEngineStart(width, height);
} catch (...) {
    // Passes -1 as the result for a start that threw.
    return failedAtBoundary(__func__, jint{-1});
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_TavoNativeInterface_nativeEngineStop(JNIEnv*, jclass) try {
    TavoEngineStop();
} catch (...) {
    failedAtBoundary(__func__);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_TavoNativeInterface_nativeEngineBackground(JNIEnv*, jclass) try {
    TavoEngineBackground();
} catch (...) {
    failedAtBoundary(__func__);
}

JNIEXPORT void JNICALL Java_com_tavo_stagekit_TavoNativeInterface_nativeEngineForeground(JNIEnv*, jclass) try {
    TavoEngineForeground();
} catch (...) {
    failedAtBoundary(__func__);
}

}  // extern "C"
