package com.tavo.stagekit;

/**
 * The player: set a scenario, play, pause, resume, seek, stop; poll its state and
 * clock. The library reports back through the static callbacks at the bottom, which
 * it calls on its own threads (the core thread for the play state, the engine's GL
 * thread for the play time and screenshots); they forward to the registered listener.
 */
public final class StagekitPlayerController {
    /** Player states as {@link #nativeGetPlayerState()} reports them. */
    public static final int STATE_IDLE = 0;
    public static final int STATE_INITED = 1;
    public static final int STATE_PLAY = 2;
    public static final int STATE_PAUSE = 3;
    public static final int STATE_RESUME = 4;
    public static final int STATE_SEEK = 5;
    public static final int STATE_STOP = 6;
    public static final int STATE_FINISH = 7;

    /** Receives the player's reports; called on the library's threads, so keep it short. */
    public interface Listener {
        default void onPlayState(int state) {}
        default void onCurrentPlayTime(long ms) {}
        default void onCurrentPlayId(int id) {}
        default void onScreenPngFilePath(String path) {}
    }

    private static volatile Listener listener;

    static {
        TavoLibrary.load();
    }

    private StagekitPlayerController() {}

    /** Null removes the listener. */
    public static void setListener(Listener newListener) {
        listener = newListener;
    }

    /** Sets the log level to DEBUG, empties capPath of .png files, loads the scenario (a path or JSON text). */
    public static native int nativeSetParams(String filepath, String jsonContent, String capPath);
    public static native int nativeSetParams1(String filepath, String jsonContent, String capPath, boolean noTitle,
                                              boolean noTail);
    public static native void nativePlay(boolean useCamera);
    public static native void nativePause();
    public static native void nativeResume();
    /** 0 when accepted, -1 when refused; the player is paused at the new position. */
    public static native int nativeSeek(long ms);
    public static native int nativeSeekId(int id);
    public static native void nativeStop();
    public static native long nativeGetCurrentPlayTime();
    public static native long nativeGetDuration();
    public static native int nativeGetPlayerState();
    public static native String nativeGetLibVersion();
    /** 0 ERROR, 1 WARNING, 2 INFO, 3 DEBUG. */
    public static native void nativeSetLogLevel(int level);
    public static native void nativeSetLogFilePath(String path);

    // Called by the library.

    static void setPlayState(int state) {
        Listener l = listener;
        if (l != null) l.onPlayState(state);
    }

    static void setCurrentPlayTime(long ms) {
        Listener l = listener;
        if (l != null) l.onCurrentPlayTime(ms);
    }

    static void setCurrentPlayId(int id) {
        Listener l = listener;
        if (l != null) l.onCurrentPlayId(id);
    }

    static void setScreenPngFilePath(String path) {
        Listener l = listener;
        if (l != null) l.onScreenPngFilePath(path);
    }
}
