// Decoding a picking-buffer pixel into a face id: byte order, the background, and ids no face drew.
#include <gtest/gtest.h>

#include "app/Drawer.h"

namespace {

struct PickIdCase {
    unsigned char rgb[3];
    long face_count;  // faces of both meshes together
    int expected;
};

class DecodePickId : public ::testing::TestWithParam<PickIdCase> {};

TEST_P(DecodePickId, GivesTheFaceOrAMiss) {
    const PickIdCase& c = GetParam();
    EXPECT_EQ(Drawer::decode_pick_id(c.rgb, c.face_count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, DecodePickId,
    ::testing::Values(PickIdCase{{0, 0, 0}, 1, 0},                          // the first face
                      PickIdCase{{1, 2, 3}, 70000, 0x010203},               // red high, blue low
                      PickIdCase{{0, 0, 5}, 5, -1},                          // one past the last face
                      PickIdCase{{0, 0, 5}, 6, 5},                           // the last face
                      PickIdCase{{0, 0, 0}, 0, -1},                          // no faces at all
                      PickIdCase{{255, 255, 254}, 0x1000000, 0xFFFFFE},     // the last id that can be picked
                      // All bits set is the background, even when that many faces exist.
                      PickIdCase{{255, 255, 255}, 0x1000000, -1},
                      PickIdCase{{255, 255, 255}, 40000000, -1}));

}  // namespace
