// A scripted device for tests that need no simulator: records every write
// with the time-out in force and answers reads from a queue.
#pragma once

#include "wire/qx_usb_port.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace qxtest {

using Bytes = std::vector<uint8_t>;

struct Transfer {
    bool out;       // written by the host
    Bytes bytes;    // what moved (for reads: what was asked for, zero-filled)
    int timeoutMs;  // time-out in force
};

struct Reply {
    Bytes bytes;
    bool fail = false;  // the transfer fails (or comes short)
};

inline Bytes StatusBlock(uint8_t status) {
    Bytes block(13, 0);
    block[0] = 'S';
    block[9] = status;
    return block;
}

class FakePort : public QxUsbPort {
public:
    void SetUsbTimeOut(int ms) override { timeoutMs = ms; }
    int RawWriteData(const unsigned char* buffer, uint32_t length) override {
        transfers.push_back({true, Bytes(buffer, buffer + length), timeoutMs});
        if (failWriteAt == static_cast<int>(writes())) return -1;
        return 0;
    }
    int RawReadData(unsigned char* buffer, uint32_t length, uint32_t* lengthRead) override {
        transfers.push_back({false, Bytes(length, 0), timeoutMs});
        if (replies.empty()) return -1;
        Reply reply = replies.front();
        replies.pop_front();
        if (reply.fail || reply.bytes.size() != length) return -1;
        std::memcpy(buffer, reply.bytes.data(), length);
        *lengthRead = length;
        return 0;
    }
    std::unique_lock<std::recursive_mutex> LockExchange() override {
        return std::unique_lock<std::recursive_mutex>(mutex);
    }

    void Answer(Bytes data) { replies.push_back({std::move(data), false}); }
    void AnswerStatus(uint8_t status) { Answer(StatusBlock(status)); }
    void FailRead() { replies.push_back({{}, true}); }

    size_t writes() const {
        size_t n = 0;
        for (const Transfer& t : transfers) n += t.out;
        return n;
    }
    std::vector<Transfer> Writes() const {
        std::vector<Transfer> out;
        for (const Transfer& t : transfers)
            if (t.out) out.push_back(t);
        return out;
    }
    // The CDB bytes of the n-th command block written.
    Bytes Cdb(size_t n, size_t length) const {
        size_t seen = 0;
        for (const Transfer& t : transfers) {
            if (t.out && t.bytes.size() == 31 && t.bytes[0] == 'C') {
                if (seen++ == n) return Bytes(t.bytes.begin() + 19, t.bytes.begin() + 19 + length);
            }
        }
        return {};
    }

    int timeoutMs = -2;        // -2: never set
    int failWriteAt = -1;      // 1-based number of the write that fails
    std::deque<Reply> replies;
    std::vector<Transfer> transfers;
    std::recursive_mutex mutex;
};

}  // namespace qxtest
