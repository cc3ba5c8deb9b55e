#!/usr/bin/env python3
"""Writes EDID test blocks of our own making: make_edid.py OUTDIR writes one
NAME.bin per case below (a base block, sometimes with an extension) and
prints the names. Each case chooses vendor, product, serial, dates,
descriptors, timings and ranges."""
import os
import sys

CHROMA = bytes([0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54])


def vendor_bytes(code):
    v = ((ord(code[0]) - 0x40) << 10) | ((ord(code[1]) - 0x40) << 5) | (ord(code[2]) - 0x40)
    return bytes([v >> 8, v & 0xFF])


def text_descriptor(tag, text):
    raw = text.encode('ascii')[:13]
    if len(raw) < 13:
        raw += b'\n' + b' ' * (12 - len(raw))
    return bytes([0, 0, 0, tag, 0]) + raw


def range_descriptor(min_v, max_v, min_h, max_h, max_clock_mhz, offsets=0, v14=False):
    # Raw bytes hold the rates less what the offset flags add.
    return bytes([0, 0, 0, 0xFD, offsets, min_v, max_v, min_h, max_h, max_clock_mhz // 10,
                  0x01 if v14 else 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20])


def timings_descriptor(codes):
    codes = list(codes) + [(1, 1)] * (6 - len(codes))
    return bytes([0, 0, 0, 0xFA, 0]) + b''.join(bytes(c) for c in codes) + b'\n'


def dummy_descriptor():
    return bytes([0, 0, 0, 0x10]) + bytes(14)


def dtd(clock_10khz, ha, hb, va, vb, hso, hsw, vso, vsw, hmm, vmm, interlaced=False):
    return bytes([clock_10khz & 0xFF, clock_10khz >> 8, ha & 0xFF, hb & 0xFF, ((ha >> 8) << 4) | (hb >> 8),
                  va & 0xFF, vb & 0xFF, ((va >> 8) << 4) | (vb >> 8), hso & 0xFF, hsw & 0xFF,
                  ((vso & 15) << 4) | (vsw & 15),
                  ((hso >> 8) << 6) | ((hsw >> 8) << 4) | ((vso >> 4) << 2) | (vsw >> 4),
                  hmm & 0xFF, vmm & 0xFF, ((hmm >> 8) << 4) | (vmm >> 8), 0, 0,
                  0x1E | (0x80 if interlaced else 0)])


DTD_1080P = dtd(14850, 1920, 280, 1080, 45, 88, 44, 4, 5, 527, 296)
DTD_1024 = dtd(6500, 1024, 320, 768, 38, 24, 136, 3, 6, 376, 301)
DTD_1080I = dtd(7425, 1920, 280, 540, 22, 88, 44, 2, 5, 527, 296, interlaced=True)


def block(vendor='ABC', product=0x1234, serial=0, week=1, year=2010, revision=3, size=(52, 29),
          gamma=120, features=0x0A, established=(0x21, 0x08, 0x00), standard=(), descriptors=(),
          first=DTD_1080P, extensions=0, checksum_ok=True):
    b = bytearray(b'\x00\xff\xff\xff\xff\xff\xff\x00')
    b += vendor_bytes(vendor) + product.to_bytes(2, 'little') + serial.to_bytes(4, 'little')
    b += bytes([week, year - 1990, 1, revision, 0xA5 if revision >= 4 else 0x80, size[0], size[1], gamma,
                features])
    b += CHROMA + bytes(established)
    codes = list(standard) + [(1, 1)] * (8 - len(standard))
    b += b''.join(bytes(c) for c in codes)
    descs = list(descriptors) + [dummy_descriptor()] * (3 - len(descriptors))
    b += first + b''.join(descs)
    b += bytes([extensions])
    b.append((-sum(b)) & 0xFF)
    if not checksum_ok:
        b[127] ^= 0x55
    assert len(b) == 128
    return bytes(b)


def cta_extension():
    e = bytearray([0x02, 0x03, 0x04, 0x00]) + bytearray(123)
    e.append((-sum(e)) & 0xFF)
    return bytes(e)


CASES = {
    # Serial above 2^31, the unused 00h/01h standard-timing slots, EDID 1.3.
    'v13_basic': block(serial=2231406419, week=12, year=2010,
                       standard=[(0xD1, 0xC0), (0x81, 0x80), (0x00, 0x40), (0x01, 0x45), (0x71, 0x4F)],
                       descriptors=[text_descriptor(0xFC, 'Test Mon 13'), range_descriptor(50, 75, 30, 83, 170),
                                    text_descriptor(0xFF, 'SN0001')]),
    # EDID 1.4: the range offsets add 255 to both maximum rates; a model year.
    'v14_offsets': block(vendor='DEL', product=0xA0B1, serial=77, week=0xFF, year=2021, revision=4,
                         features=0x1A, established=(0, 0, 0), standard=[(0xD1, 0xC0), (0xA9, 0x40)],
                         descriptors=[range_descriptor(48, 0x2D, 30, 0x0F, 600, offsets=0x0A, v14=True),
                                      text_descriptor(0xFC, 'Fast 1.4'), text_descriptor(0xFE, 'Rev A panel')]),
    # Minimum rates raised as well.
    'v14_min_offsets': block(vendor='GSM', product=0x5B7F, serial=0x01010101, week=40, year=2019, revision=4,
                             standard=[(0xB3, 0x00)],
                             descriptors=[range_descriptor(0x05, 0x69, 0x0A, 0x2D, 1000, offsets=0x0F, v14=True),
                                          text_descriptor(0xFC, 'LG HDR WQHD')]),
    # Standard timings in a 0xFA descriptor, an ASCII text, week and date.
    'v14_timings_desc': block(vendor='LEN', product=0x40A2, serial=0, week=5, year=2016, revision=4,
                              established=(0xFF, 0xEF, 0x80), standard=[(0x95, 0x00)],
                              descriptors=[timings_descriptor([(0x81, 0xC0), (0xA9, 0xC0), (0x01, 0x01),
                                                               (0x00, 0x00), (0xE1, 0xC0)]),
                                           text_descriptor(0xFE, 'LP156WF6-SPB1'),
                                           text_descriptor(0xFC, 'Thinkpad LCD')],
                              first=DTD_1024),
    # An Acer serial text of 12 characters takes the serial number inside.
    'acr_serial': block(vendor='ACR', product=0x0337, serial=0x1234, week=20, year=2012,
                        descriptors=[text_descriptor(0xFF, 'LKL0C0013020'), text_descriptor(0xFC, 'AL1916W')]),
    # A Samsung serial number's bytes are letters: they lead the serial text.
    'sam_serial': block(vendor='SAM', product=0x0696, serial=int.from_bytes(b'IJKH', 'little'), week=9,
                        year=2014, descriptors=[text_descriptor(0xFC, 'SyncMaster'),
                                                text_descriptor(0xFF, 'H9XS123456')]),
    # Sun: no serial text, two letters and a 16-bit number.
    'sun_serial': block(vendor='SUN', product=0x0588, serial=int.from_bytes(b'AB\x39\x30', 'little'), week=0,
                        year=2001, gamma=0xFF, size=(0, 0), established=(0, 0, 0),
                        descriptors=[text_descriptor(0xFC, 'GDM-5410')]),
    # EDID 1.2: aspect code 0 is square; a name split over two descriptors.
    'v12_square': block(vendor='NEC', product=0x6543, serial=4000000000, week=33, year=1998, revision=2,
                        standard=[(0x61, 0x00), (0x81, 0x40)],
                        descriptors=[text_descriptor(0xFC, 'MultiSync XV1'), text_descriptor(0xFC, '7 Plus'),
                                     range_descriptor(55, 120, 31, 96, 230)],
                        first=DTD_1024),
    # An interlaced first timing, no ranges, no texts.
    'interlaced': block(vendor='SNY', product=0x0101, serial=0xFFFFFFFF, week=52, year=2008, features=0xEA,
                        descriptors=[], first=DTD_1080I),
    # A checksum that does not add up.
    'bad_checksum': block(vendor='HWP', product=0x2848, serial=5, descriptors=[text_descriptor(0xFC, 'HP LP2475w')],
                          checksum_ok=False),
    # One extension block follows the base block.
    'with_extension': block(vendor='SHP', product=0x1476, serial=0, week=0, year=2020, revision=4,
                            descriptors=[text_descriptor(0xFC, 'SHARP HDMI')], extensions=1) + cta_extension(),
}


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, data in CASES.items():
        with open(os.path.join(argv[1], name + '.bin'), 'wb') as f:
            f.write(data)
        print(name)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
