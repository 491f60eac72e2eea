from colour import colorsys_ok as colorsys


def test_yiq():
    assert colorsys.rgb_to_yiq(1.0, 0.0, 0.0) == (0.3, 0.6, 0.2)


def test_hsv():
    assert colorsys.hsv_to_rgb(0.5, 0.5, 0.5)[0] == 0.5
