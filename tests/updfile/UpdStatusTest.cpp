/*
 * Tests the status cell written from two threads. It checks the numeric id of each status and that
 * ERR_DEVICE_REMOVED, once set by markDeviceRemoved, is never replaced by storeStatus.
 * markDeviceRemoved takes effect only while an update is running and returns whether it did.
 */
#include "status/UpdStatus.h"

#include <gtest/gtest.h>
#include <thread>

TEST (UpdStatus, ValuesAreTheDocumentedErrorIds)
{
    // In hexadecimal: 0xE01 to 0xE06, 0xE11, 0xE21, 0xE22, 0xE31 to 0xE37, and 0xE41.
    const std::pair<int, int> ids[] = {
        { ERR_FILE_NOT_FOUND, 3585 }, { ERR_FILE_READ, 3586 }, { ERR_FILE_SIZE, 3587 }, { ERR_FILE_VERSION, 3588 },
        { ERR_FILE_CRC, 3589 }, { ERR_FILE_SIGNATURE, 3590 }, { ERR_DEVICE_VERSION, 3601 }, { ERR_NOT_CONNECTED, 3617 }, { ERR_NO_ACCESS, 3618 },
        { ERR_REFUSED_1, 3633 },
        { ERR_FILE_OPEN, 3634 }, { ERR_REFUSED_2, 3635 }, { ERR_REFUSED_3, 3636 }, { ERR_REFUSED_4, 3637 },
        { ERR_NO_RESPONSE, 3638 }, { ERR_DEVICE_REMOVED, 3639 }, { ERR_UNEXPECTED, 3649 },
    };
    for (auto [id, value] : ids)
        EXPECT_EQ (id, value);
    EXPECT_EQ (UPD_COMPLETE, 7);
}

TEST (UpdStatus, RemovalIsFinalAndOnlyTakenWhileRunning)
{
    StatusCell s { UPD_BLOCK_DATA };
    EXPECT_TRUE (markDeviceRemoved (s));
    // After removal, storeStatus returns false and leaves the cell unchanged, even for completion
    // or an error.
    EXPECT_FALSE (storeStatus (s, UPD_COMPLETE));
    EXPECT_FALSE (storeStatus (s, ERR_UNEXPECTED));
    EXPECT_EQ (s.load(), ERR_DEVICE_REMOVED);

    // Idle, finished and failed states refuse removal and keep their value.
    for (int idle : { (int) UPD_IDLE, (int) UPD_COMPLETE, (int) ERR_NO_RESPONSE })
    {
        StatusCell t { idle };
        EXPECT_FALSE (markDeviceRemoved (t));
        EXPECT_EQ (t.load(), idle);
    }
}

TEST (UpdStatus, RemovalSurvivesARacingWriter)
{
    // Many rounds vary how the two threads interleave.
    for (int round = 0; round < 200; ++round)
    {
        StatusCell s { UPD_BLOCK_BEGIN };
        std::atomic<bool> go { false };
        std::thread writer ([&] {
            while (! go.load()) {}
            for (int i = 0; i < 1000; ++i)
                storeStatus (s, UPD_BLOCK_BEGIN + i % 4);
            storeStatus (s, UPD_COMPLETE);
        });
        go = true;
        bool removed = false;
        // The loop ends at a successful removal or at completion. The final value must match the
        // one that happened, so no store lands after removal and no removal is taken after
        // UPD_COMPLETE.
        while (! removed && s.load() != UPD_COMPLETE)
            removed = markDeviceRemoved (s);
        writer.join();
        EXPECT_EQ (s.load(), removed ? ERR_DEVICE_REMOVED : UPD_COMPLETE);
    }
}
