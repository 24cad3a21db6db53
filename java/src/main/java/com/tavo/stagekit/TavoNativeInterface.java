package com.tavo.stagekit;

/**
 * The engine under the player: the GL context attributes it asks of the host's GL
 * surface, and on a machine without the host's GL view a headless engine the library
 * runs on its own GL thread ("tavo-gl", 30 frames per second). Any thread.
 */
public final class TavoNativeInterface {
    static {
        TavoLibrary.load();
    }

    private TavoNativeInterface() {}

    /**
     * The GL surface the engine needs.
     *
     * @return red, green, blue, alpha, depth and stencil bits (8, 8, 8, 8, 24, 8)
     */
    public static native int[] getGLContextAttrs();

    /**
     * Starts the headless engine: a GL surface of the given size, the scene and its
     * frame loop. Returns once the engine runs.
     *
     * @param width surface width in pixels
     * @param height surface height in pixels
     * @return 0, or -1 when the surface can't be made or the engine already runs
     */
    public static native int nativeEngineStart(int width, int height);

    /** Stops the player, the recording and the engine, and waits for its GL thread; safe to call twice. */
    public static native void nativeEngineStop();

    /** The host went to the background: drawing stops, the play clock runs on. */
    public static native void nativeEngineBackground();

    /** The host came back: drawing starts again. */
    public static native void nativeEngineForeground();
}
