// The one seam under every command: time-out, exact-length bulk writes and
// reads, and the lock held over a whole exchange.
#pragma once

#include <cstdint>
#include <mutex>

class QorManagerUsb;

class QxUsbPort {
public:
    virtual ~QxUsbPort() = default;
    virtual void SetUsbTimeOut(int milliseconds) = 0;
    // 0 when exactly `length` bytes moved, non-zero on any failure.
    virtual int RawWriteData(const unsigned char* buffer, uint32_t length) = 0;
    virtual int RawReadData(unsigned char* buffer, uint32_t length, uint32_t* lengthRead) = 0;
    virtual std::unique_lock<std::recursive_mutex> LockExchange() = 0;
};

// The port over the backend's USB manager.
class QxManagerUsbPort final : public QxUsbPort {
public:
    explicit QxManagerUsbPort(QorManagerUsb* manager) : m_manager(manager) {}
    void SetUsbTimeOut(int milliseconds) override;
    int RawWriteData(const unsigned char* buffer, uint32_t length) override;
    int RawReadData(unsigned char* buffer, uint32_t length, uint32_t* lengthRead) override;
    std::unique_lock<std::recursive_mutex> LockExchange() override;

private:
    QorManagerUsb* m_manager;
};
