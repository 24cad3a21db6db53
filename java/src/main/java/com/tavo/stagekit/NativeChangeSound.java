package com.tavo.stagekit;

/**
 * Voice changing: each item's WAV file is written again with another pitch and tempo,
 * as NAME_change.mp3 and NAME_change.wav beside it, on a worker thread of the library.
 */
public final class NativeChangeSound {
    /** Called once per file on the library's worker thread (release the handle elsewhere). */
    public interface Listener {
        void onChangeSoundFinish(boolean success, long durationMs, String inputPath);
    }

    private static volatile Listener listener;

    static {
        TavoLibrary.load();
    }

    private NativeChangeSound() {}

    /** Null removes the listener. */
    public static void setListener(Listener newListener) {
        listener = newListener;
    }

    /**
     * Starts changing the items' files (pitch in semitones; speed 1 = unchanged,
     * 0.5 = slower, 2 = faster) and returns the handle, to be released exactly once.
     */
    public static native long nativeChangeSound(Object[] files, double pitch, double speed);
    /**
     * Waits for the worker if it still runs, then frees the handle; 0 is ignored. Not from
     * the listener: it runs on that worker, which cannot wait for itself.
     */
    public static native void nativeChangeSoundRelease(long handle);

    // Called by the library.
    static void changeSoundFinish(boolean success, long durationMs, String inputPath) {
        Listener l = listener;
        if (l != null) l.onChangeSoundFinish(success, durationMs, inputPath);
    }
}
