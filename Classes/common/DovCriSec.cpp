/*
 * Pairs a heap-allocated pthread mutex with a scope guard that holds it for the guard's lifetime.
 */
#include "DovCriSec.h"

namespace DovUtility {

CDovCriSec::CDovCriSec() : m_pMutex(new pthread_mutex_t) {
    pthread_mutex_init(m_pMutex, nullptr);
}

CDovCriSec::~CDovCriSec() {
    // No thread may still hold it: destroying a locked mutex is undefined.
    pthread_mutex_destroy(m_pMutex);
    delete m_pMutex;
    m_pMutex = nullptr;
}

void CDovCriSec::Lock() { pthread_mutex_lock(m_pMutex); }

void CDovCriSec::UnLock() { pthread_mutex_unlock(m_pMutex); }

CDovLock::CDovLock(CDovCriSec* section) : m_pSection(section) {
    if (m_pSection) m_pSection->Lock();
}

CDovLock::~CDovLock() {
    if (m_pSection) m_pSection->UnLock();
    m_pSection = nullptr;
}

}  // namespace DovUtility
