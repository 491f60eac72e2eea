from colour import colorsys


def test_round_trip():
    assert colorsys.hls_to_rgb(*colorsys.rgb_to_hls(0.2, 0.4, 0.4)) == (0.2, 0.4, 0.4)
