package com.tavo.stagekit;

/**
 * Voice changing: each item's WAV file is written again with another pitch and tempo,
 * as NAME_change.mp3 and NAME_change.wav beside it, on a worker thread of the library.
 */
public final class NativeChangeSound {
    /** Receives the outcome of each file, on the library's worker thread. */
    public interface Listener {
        /**
         * One file is done. Do not release the handle from here: this runs on its worker.
         *
         * @param success whether both files were written
         * @param durationMs length of the changed sound, in milliseconds
         * @param inputPath the input file's path, as the item gave it
         */
        void onChangeSoundFinish(boolean success, long durationMs, String inputPath);
    }

    private static volatile Listener listener;

    static {
        TavoLibrary.load();
    }

    private NativeChangeSound() {}

    /**
     * Registers the receiver of the outcomes.
     *
     * @param newListener the listener, or null to remove it
     */
    public static void setListener(Listener newListener) {
        listener = newListener;
    }

    /**
     * Starts changing the items' files on a worker thread and returns at once.
     *
     * @param files {@link AudioItem}-shaped objects (their filepath field is read); 44 100 Hz mono 16-bit WAVs
     * @param pitch pitch change in semitones (-60 to 60)
     * @param speed 1 = unchanged, 0.5 = slower, 2 = faster
     * @return the handle, to be released with {@link #nativeChangeSoundRelease} exactly once
     */
    public static native long nativeChangeSound(Object[] files, double pitch, double speed);

    /**
     * Waits for the worker if it still runs, then frees the handle. Not from the
     * listener: it runs on that worker, which cannot wait for itself.
     *
     * @param handle the voice change; 0 is ignored
     */
    public static native void nativeChangeSoundRelease(long handle);

    // Called by the library.
    static void changeSoundFinish(boolean success, long durationMs, String inputPath) {
        Listener l = listener;
        if (l != null) l.onChangeSoundFinish(success, durationMs, inputPath);
    }
}
