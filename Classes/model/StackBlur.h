#pragma once

#include <thread>

// Stack Blur (a running, triangle-weighted box filter close to a Gaussian) over
// 4-byte pixels in place, rows without gaps (stride = width × 4). All four bytes
// of a pixel are blurred alike as independent channels.

// (sum × stackblur_mul[r]) >> stackblur_shr[r] divides by (r + 1)² for every sum
// a radius-r pass can build, within unsigned 32-bit arithmetic.
extern const unsigned short stackblur_mul[255];
extern const unsigned char stackblur_shr[255];

// Row pass then column pass, each split over `cores` bands (one thread per band
// when cores > 1; the caller blocks until both passes are done). Does nothing
// unless 2 <= radius <= 254.
void stackblur(unsigned char* src, unsigned int w, unsigned int h, unsigned int radius, int cores);

// One pass over one band: step 1 blurs rows ⌊h·core/cores⌋ up to ⌊h·(core+1)/cores⌋,
// step 2 the columns with w in place of h. `stack` is scratch of 2·radius + 1 pixels
// owned by the caller; bands of one pass share nothing they write.
void stackblurJob(unsigned char* src, unsigned int w, unsigned int h, unsigned int radius, int cores, int core,
                  int step, unsigned char* stack);

// A joinable thread that runs the object's run(). start() and wait() come from the
// owner's thread; the owner waits before destroying the object.
class PelThread {
public:
    PelThread() = default;
    PelThread(const PelThread&) = delete;
    PelThread& operator=(const PelThread&) = delete;
    virtual ~PelThread();

    void start();
    void wait();

protected:
    virtual void run() {}

private:
    std::thread m_thread;
};

// Runs one band of one stack-blur pass on its own thread. The pixel buffer and the
// stack slice are borrowed from stackblur(), which outlives the task.
class PelImageUtilsStackBlurTask : public PelThread {
public:
    PelImageUtilsStackBlurTask(unsigned char* src, unsigned int w, unsigned int h, unsigned int radius, int cores,
                               int core, int step, unsigned char* stack);
    ~PelImageUtilsStackBlurTask() override;

    void setStep(int step) { m_nStep = step; }

protected:
    void run() override;

private:
    unsigned char* m_pSrc;
    unsigned int m_uWidth;
    unsigned int m_uHeight;
    unsigned int m_uRadius;
    int m_nCores;
    int m_nCore;
    int m_nStep;
    unsigned char* m_pStack;
};
