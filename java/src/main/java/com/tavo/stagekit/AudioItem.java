package com.tavo.stagekit;

/**
 * One audio file on the film's timeline, as the merge and the sound change read it:
 * the library reads these three fields by name.
 */
public class AudioItem {
    /** The file the host knows (an .mp3 name); the library works on its .wav twin beside it. */
    public String filepath;
    /** Milliseconds from the start of the film. */
    public long startTime;
    /** Milliseconds. */
    public long duration;

    public AudioItem(String filepath, long startTime, long duration) {
        this.filepath = filepath;
        this.startTime = startTime;
        this.duration = duration;
    }
}
