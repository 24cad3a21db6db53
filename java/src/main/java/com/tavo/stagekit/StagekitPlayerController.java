package com.tavo.stagekit;

/**
 * The player: set a scenario, play, pause, resume, seek, stop; poll its state and
 * clock. Natives may be called from any thread and return at once. The library
 * reports back through the static callbacks at the bottom, which it calls on its own
 * threads (the core thread for the play state, the engine's GL thread for the play
 * time and screenshots; attached to the VM as daemon threads); they forward to the
 * registered {@link Listener}. Times are milliseconds on the play clock.
 */
public final class StagekitPlayerController {
    /** No scenario, or stopped. */
    public static final int STATE_IDLE = 0;
    /** A scenario is set and not yet played. */
    public static final int STATE_INITED = 1;
    /** Playing. */
    public static final int STATE_PLAY = 2;
    /** Paused, also after a seek. */
    public static final int STATE_PAUSE = 3;
    /** Used only inside a resume. */
    public static final int STATE_RESUME = 4;
    /** Used only inside a seek. */
    public static final int STATE_SEEK = 5;
    /** Never held. */
    public static final int STATE_STOP = 6;
    /** The film played to its end. */
    public static final int STATE_FINISH = 7;

    /** Receives the player's reports; called on the library's threads, so keep it short. */
    public interface Listener {
        /**
         * The play state changed; the library reports {@link #STATE_FINISH}, on its core thread.
         *
         * @param state the new state
         */
        default void onPlayState(int state) {}

        /**
         * The play time drawn, on nine of every ten frames while playing, on the GL thread.
         *
         * @param ms the play time in milliseconds
         */
        default void onCurrentPlayTime(long ms) {}

        /**
         * Not reported in this version.
         *
         * @param id an item id
         */
        default void onCurrentPlayId(int id) {}

        /**
         * A screenshot was written (760 x 428 PNG), on the GL thread.
         *
         * @param path the file's path: the screenshot folder followed by its name
         */
        default void onScreenPngFilePath(String path) {}
    }

    private static volatile Listener listener;

    static {
        TavoLibrary.load();
    }

    private StagekitPlayerController() {}

    /**
     * Registers the receiver of the player's reports.
     *
     * @param newListener the listener, or null to remove it
     */
    public static void setListener(Listener newListener) {
        listener = newListener;
    }

    /**
     * Sets the scenario: stops what plays, empties capPath of .png files and hands the
     * document to the core thread, which reads it shortly afterwards (the duration
     * stays 0 until then, and for a rejected document). Sets the log level to DEBUG.
     *
     * @param filepath the document's path (media names are found beside it), used when jsonContent is empty
     * @param jsonContent the document's JSON text, or an empty string
     * @param capPath the screenshot folder (made when missing), or an empty string for none
     * @return 0
     */
    public static native int nativeSetParams(String filepath, String jsonContent, String capPath);

    /**
     * As {@link #nativeSetParams}, leaving out the title card or the credits the player adds.
     *
     * @param filepath the document's path, used when jsonContent is empty
     * @param jsonContent the document's JSON text, or an empty string
     * @param capPath the screenshot folder, or an empty string for none
     * @param noTitle true to leave out the title card
     * @param noTail true to leave out the closing credits
     * @return 0
     */
    public static native int nativeSetParams1(String filepath, String jsonContent, String capPath, boolean noTitle,
                                              boolean noTail);

    /**
     * Plays a scenario just set ({@link #STATE_INITED}); refused in any other state.
     *
     * @param useCamera true: what no item covers stays transparent, so the host's camera picture shows through
     */
    public static native void nativePlay(boolean useCamera);

    /** Pauses while playing; refused in any other state. */
    public static native void nativePause();

    /** Goes on after a pause or a seek; refused unless paused. */
    public static native void nativeResume();

    /**
     * Moves to a play time and pauses there.
     *
     * @param ms the play time in milliseconds
     * @return 0 when accepted, -1 when refused (before playing, or after a stop)
     */
    public static native int nativeSeek(long ms);

    /**
     * Moves to the start of an item and pauses there.
     *
     * @param id the item's id in the document
     * @return 0 when accepted, -1 when refused
     */
    public static native int nativeSeekId(int id);

    /** Stops the film; a new scenario is needed to play again. */
    public static native void nativeStop();

    /**
     * The play time last drawn.
     *
     * @return milliseconds
     */
    public static native long nativeGetCurrentPlayTime();

    /**
     * The film's length.
     *
     * @return milliseconds; 0 until the scenario has been read, and for a rejected one
     */
    public static native long nativeGetDuration();

    /**
     * The player's state.
     *
     * @return one of the STATE_ constants
     */
    public static native int nativeGetPlayerState();

    /**
     * The library's version.
     *
     * @return "1.1.2"
     */
    public static native String nativeGetLibVersion();

    /**
     * Sets the log level; lines above it are not written. Setting it also shows the
     * log on the platform log (standard error on a desktop machine).
     *
     * @param level 0 ERROR, 1 WARNING, 2 INFO, 3 DEBUG
     */
    public static native void nativeSetLogLevel(int level);

    /**
     * Appends the log to a file (cut to its last 10 000 bytes when above 500 000 at the first write).
     *
     * @param path the log file, or an empty string for none
     */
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
