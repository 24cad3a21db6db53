// Natives of com.tavo.stagekit.TavoNativeInterface: the GL context attributes the
// host's GL surface is made with. Any host thread, before the surface exists.
#include <jni.h>

#include "engine/platform/AndroidLog.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLView.h"

extern "C" {

JNIEXPORT jintArray JNICALL Java_com_tavo_stagekit_TavoNativeInterface_getGLContextAttrs(JNIEnv* env, jclass) {
    engine::androidLogWrite(engine::LOG_PRIORITY_DEBUG, "main", "getGLContextAttrs");
    if (engine::Application* app = engine::Application::getInstance()) app->initGLContextAttrs();
    const engine::GLContextAttrs attrs = engine::GLView::getGLContextAttrs();
    const jint bits[6] = {attrs.redBits, attrs.greenBits, attrs.blueBits, attrs.alphaBits, attrs.depthBits,
                          attrs.stencilBits};
    jintArray result = env->NewIntArray(6);
    if (result) env->SetIntArrayRegion(result, 0, 6, bits);
    return result;
}

}  // extern "C"
