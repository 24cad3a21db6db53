#pragma once

#include <pthread.h>

namespace DovUtility {

// Non-recursive mutex owned through a heap pointer, as the rest of the system
// expects to share it by address.
class CDovCriSec {
public:
    CDovCriSec();
    ~CDovCriSec();
    CDovCriSec(const CDovCriSec&) = delete;
    CDovCriSec& operator=(const CDovCriSec&) = delete;

    void Lock();
    void UnLock();

private:
    pthread_mutex_t* m_pMutex;
};

// Scoped guard: locks in the constructor when given a section, unlocks in the destructor.
class CDovLock {
public:
    explicit CDovLock(CDovCriSec* section);
    ~CDovLock();
    CDovLock(const CDovLock&) = delete;
    CDovLock& operator=(const CDovLock&) = delete;

private:
    CDovCriSec* m_pSection;
};

}  // namespace DovUtility
