package com.tavo.stagekit;

/**
 * The engine under the player: its GL context attributes, and on a machine without
 * the host's GL view a headless engine the library runs on its own GL thread.
 */
public final class TavoNativeInterface {
    static {
        TavoLibrary.load();
    }

    private TavoNativeInterface() {}

    /** Red, green, blue, alpha, depth and stencil bits the engine asks of the GL surface. */
    public static native int[] getGLContextAttrs();
    /** 0, or -1 when the GL view can't be made or the engine already runs. */
    public static native int nativeEngineStart(int width, int height);
    /** Stops the player and the engine; safe to call twice. */
    public static native void nativeEngineStop();
    public static native void nativeEngineBackground();
    public static native void nativeEngineForeground();
}
