package com.tavo.stagekit;

/**
 * One audio file on the film's timeline, as the merge
 * ({@link StagekitRecorderController#nativePrepareRecord}) and the voice changer
 * ({@link NativeChangeSound#nativeChangeSound}) read it: the library reads the three
 * fields below by name, so any host class with the same fields will do.
 */
public class AudioItem {
    /** The file the host knows (an .mp3 name); the library works on its .wav twin beside it. */
    public String filepath;
    /** Where the file starts, in milliseconds from the start of the film. */
    public long startTime;
    /** How long it lasts, in milliseconds. */
    public long duration;

    /**
     * An item of the timeline.
     *
     * @param filepath the file; its .wav twin (the name up to its last ".mp3", then ".wav") must exist
     * @param startTime where it starts, in milliseconds from the start of the film
     * @param duration how long it lasts, in milliseconds
     */
    public AudioItem(String filepath, long startTime, long duration) {
        this.filepath = filepath;
        this.startTime = startTime;
        this.duration = duration;
    }
}
