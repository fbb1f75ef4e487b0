#!/usr/bin/python3
"""Regenerates every image of the Krovlin Setup skin archive (res/skin/).

Usage (Debian's Python 3 with Pillow, package python3-pil):

    scripts/make-skin-images.py                 # writes res/skin/**.png
    scripts/make-skin-images.py --out DIR       # writes into DIR instead
    scripts/make-skin-images.py --check-text    # checks that no language-file text
                                                # is wider than the layout gives it

Everything is drawn from scratch with Pillow; the only inputs are the fonts of
Debian's packages fonts-noto-core / fonts-noto-cjk / fonts-dejavu-core (and, for
the text check, Wine's Tahoma of the package fonts-wine and Liberation Serif of
fonts-liberation2, which are metric stand-ins for Tahoma and Times New Roman).
The output is deterministic: the same inputs give byte-identical PNG files.

Restyling: colours, sizes and the positions that the layouts fix are all in the
STYLE section below.  Shapes are drawn at SS times the size and scaled down, so
every edge is anti-aliased.
"""

import argparse
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# ---------------------------------------------------------------------------
# STYLE: colours (RGB) and sizes.  Change these to restyle the whole skin.
# ---------------------------------------------------------------------------
ACCENT = (0x16, 0x95, 0xF7)          # the one accent colour (texts use #1695F7)
ACCENT_HI = (0x3C, 0xA8, 0xFF)       # top of gradients, hover
ACCENT_LO = (0x0E, 0x80, 0xE3)       # bottom of gradients
ACCENT_PRESSED = (0x0B, 0x6C, 0xC4)
ACCENT_DISABLED = (0xA9, 0xCF, 0xF2)
ACCENT_TINT = (0xE8, 0xF4, 0xFF)     # very light accent (hover fills, hero top)
ACCENT_TINT2 = (0xD3, 0xE9, 0xFD)    # light accent (pressed fills, tiles)

INK = (0x1E, 0x2B, 0x3A)             # headings, wordmark
MUTED = (0x8B, 0x97, 0xA5)           # secondary text, glyphs
GLYPH = (0x6F, 0x7C, 0x8A)           # title-bar glyphs
BORDER = (0xCF, 0xD8, 0xE2)          # control borders
BORDER_HOT = (0x8F, 0xC6, 0xF6)
HAIRLINE = (0xE4, 0xE9, 0xEF)
WHITE = (0xFF, 0xFF, 0xFF)
PAGE = (0xFF, 0xFF, 0xFF)
PANEL = (0xF7, 0xF7, 0xF7)           # settings/licence panel (#FFF7F7F7 in the layout)
FOOTER = (0xF6, 0xF8, 0xFA)          # message box footer band
DISABLED_FILL = (0xF2, 0xF4, 0xF6)
DISABLED_BORDER = (0xDF, 0xE4, 0xE9)
DISABLED_GLYPH = (0xBF, 0xC7, 0xD0)
CLOSE_HOT = (0xE8, 0x3B, 0x3B)       # close button hover
CLOSE_PRESSED = (0xC4, 0x2B, 0x2B)
WARN = (0xF5, 0x9E, 0x0B)            # exclamation icon
WARN_HI = (0xFB, 0xB9, 0x3C)
SHADOW = (0x10, 0x3A, 0x66)          # tint of drop shadows

SS = 4                               # supersampling factor

WINDOW_W = 650
HERO_H = 360                         # upper part of page 0 (backgroudlayout)
PANEL_H = 200                        # settings / licence panel (560 - 360)
TITLE_BTN = 20                       # minbtn / closebtn state size
BIG_BTN = (200, 44)                  # btn_install / btn_Start_now state size
BIG_BTN_BODY = (2, 42)               # rows of a state the layouts draw (200x40 button)
SMALL_BTN = (110, 28)                # btn_browse / btn_min / btn_yes / btn_no
BTN_RADIUS = 7
SMALL_RADIUS = 5
INSTALL_BTN_Y = 232                  # top of install_btn / start_app inside the hero
CHECK = 20
COMBO = (300, 28)
EDIT = (470, 28)
DOT = 6
PROGRESS = (650, 6)
ICON = 40
LOGO = (101, 110)
LOGO_MARK = 86                       # side of the rounded-square mark in logo.png
HERO_MARK = 64                       # side of the mark drawn on the hero
CAROUSEL = (650, 300)                # the carousel builds its strip from 650-pixel frames
CAPTION_BOX = (30, 40, 620, 140)     # where the carousel captions are drawn at run time
ILLUSTRATION_BOTTOM = 270            # carousel drawings stay above the dots (y 284..290)
SPLASH = 320
SPINNER_FRAMES = 21
SPINNER_RADIUS = 124
SPINNER_WIDTH = 5
SCROLL_THUMB = (8, 40)
MSG_SIZE = (500, 190)
MSG_DOWN_SIZE = (452, 190)
MSG_FOOTER_Y = 128

FONT_DIRS = ["/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto",
             "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2",
             "/usr/share/wine/fonts"]
FONT_BOLD = ["NotoSans-Bold.ttf", "DejaVuSans-Bold.ttf"]
FONT_SEMI = ["NotoSans-SemiBold.ttf", "NotoSans-Bold.ttf", "DejaVuSans-Bold.ttf"]
FONT_REGULAR = ["NotoSans-Regular.ttf", "DejaVuSans.ttf"]

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---------------------------------------------------------------------------
# Drawing helpers
# ---------------------------------------------------------------------------
def font_path(candidates):
    for name in candidates:
        for d in FONT_DIRS:
            p = os.path.join(d, name)
            if os.path.exists(p):
                return p
    raise SystemExit("none of the fonts %s is installed (apt-get install fonts-noto-core "
                     "fonts-dejavu-core)" % candidates)


def font(candidates, px, index=0):
    return ImageFont.truetype(font_path(candidates), px, index=index)


def rgba(c, a=255):
    return (c[0], c[1], c[2], int(round(a)))


def mix(c1, c2, t):
    return tuple(int(round(c1[i] + (c2[i] - c1[i]) * t)) for i in range(3))


class Canvas:
    """An RGBA layer drawn at SS times its size; `image()` scales it down."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.im = Image.new("RGBA", (w * SS, h * SS), fill)

    def s(self, v):
        return v * SS

    def box(self, b):
        return [b[0] * SS, b[1] * SS, b[2] * SS - 1, b[3] * SS - 1]

    def layer(self):
        return Image.new("RGBA", self.im.size, (0, 0, 0, 0))

    def paste(self, layer):
        self.im = Image.alpha_composite(self.im, layer)

    def rrect(self, b, r, fill=None, outline=None, width=1.0):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        if fill is not None:
            d.rounded_rectangle(self.box(b), radius=r * SS, fill=fill)
        if outline is not None:
            w = max(1, int(round(width * SS)))
            d.rounded_rectangle(self.box(b), radius=r * SS, outline=outline, width=w)
        self.paste(lay)

    def gradient_rrect(self, b, r, top, bottom, alpha=255, horizontal=False):
        """Rounded rectangle filled with a linear gradient."""
        x0, y0, x1, y1 = [v * SS for v in b]
        grad = linear_gradient(x1 - x0, y1 - y0, top, bottom, horizontal)
        mask = Image.new("L", grad.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle([0, 0, grad.size[0] - 1, grad.size[1] - 1],
                                               radius=r * SS, fill=int(alpha))
        lay = self.layer()
        lay.paste(grad, (int(x0), int(y0)), mask)
        self.paste(lay)

    def ellipse(self, b, fill=None, outline=None, width=1.0):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        w = max(1, int(round(width * SS)))
        d.ellipse(self.box(b), fill=fill, outline=outline if outline else None,
                  width=w if outline else 0)
        self.paste(lay)

    def circle(self, cx, cy, r, fill=None, outline=None, width=1.0):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), fill, outline, width)

    def line(self, pts, fill, width, round_caps=True):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        sp = [(x * SS, y * SS) for x, y in pts]
        w = width * SS
        d.line(sp, fill=fill, width=int(round(w)), joint="curve")
        if round_caps:
            for (x, y) in (sp[0], sp[-1]):
                d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=fill)
        self.paste(lay)

    def polygon(self, pts, fill):
        lay = self.layer()
        ImageDraw.Draw(lay).polygon([(x * SS, y * SS) for x, y in pts], fill=fill)
        self.paste(lay)

    def shadow(self, b, r, blur=6, offset=(0, 3), alpha=60, color=SHADOW, spread=0):
        """Soft drop shadow of a rounded rectangle."""
        lay = self.layer()
        bb = (b[0] + offset[0] - spread, b[1] + offset[1] - spread,
              b[2] + offset[0] + spread, b[3] + offset[1] + spread)
        ImageDraw.Draw(lay).rounded_rectangle(self.box(bb), radius=(r + spread) * SS,
                                              fill=rgba(color, alpha))
        lay = lay.filter(ImageFilter.GaussianBlur(blur * SS / 2))
        self.paste(lay)

    def glow(self, cx, cy, rx, ry, color, alpha, blur):
        lay = self.layer()
        ImageDraw.Draw(lay).ellipse(self.box((cx - rx, cy - ry, cx + rx, cy + ry)),
                                    fill=rgba(color, alpha))
        lay = lay.filter(ImageFilter.GaussianBlur(blur * SS / 2))
        self.paste(lay)

    def text(self, xy, s, fnt_candidates, px, fill, anchor="la"):
        f = font(fnt_candidates, px * SS)
        lay = self.layer()
        ImageDraw.Draw(lay).text((xy[0] * SS, xy[1] * SS), s, font=f, fill=fill, anchor=anchor)
        self.paste(lay)

    def image(self):
        return self.im.resize((self.w, self.h), Image.LANCZOS)


def linear_gradient(w, h, c0, c1, horizontal=False):
    """RGBA gradient of size w x h from c0 to c1 (top to bottom or left to right)."""
    w, h = int(w), int(h)
    n = w if horizontal else h
    strip = Image.new("RGBA", (n, 1) if horizontal else (1, n))
    px = strip.load()
    for i in range(n):
        t = i / max(1, n - 1)
        c = mix(c0, c1, t)
        if horizontal:
            px[i, 0] = rgba(c)
        else:
            px[0, i] = rgba(c)
    return strip.resize((w, h), Image.BILINEAR) if (w, h) != strip.size else strip


def strip_of(states):
    """Puts equally sized state images side by side (normal, hot, pushed, disabled)."""
    w, h = states[0].size
    out = Image.new("RGBA", (w * len(states), h), (0, 0, 0, 0))
    for i, s in enumerate(states):
        out.paste(s, (i * w, 0))
    return out


def dot_grid(cv, x0, y0, cols, rows, step, r, color, alpha):
    for j in range(rows):
        for i in range(cols):
            cv.circle(x0 + i * step, y0 + j * step, r, fill=rgba(color, alpha))


# ---------------------------------------------------------------------------
# Brand mark
# ---------------------------------------------------------------------------
def draw_mark(cv, x, y, size, shadow=True):
    """The Krovlin mark: a rounded square in the accent gradient with a white
    monogram made of a stem and two roof-like strokes."""
    r = size * 0.27
    if shadow:
        cv.shadow((x, y, x + size, y + size), r, blur=size * 0.16, offset=(0, size * 0.07),
                  alpha=70, color=ACCENT_PRESSED)
    # diagonal gradient: draw vertical gradient then add a light sheen
    cv.gradient_rrect((x, y, x + size, y + size), r, ACCENT_HI, ACCENT_LO)
    sheen = cv.layer()
    d = ImageDraw.Draw(sheen)
    d.ellipse(cv.box((x - size * 0.6, y - size * 0.9, x + size * 1.1, y + size * 0.45)),
              fill=(255, 255, 255, 34))
    mask = Image.new("L", sheen.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(cv.box((x, y, x + size, y + size)), radius=r * SS,
                                           fill=255)
    sheen.putalpha(ImageChops.multiply(sheen.getchannel("A"), mask))
    cv.paste(sheen)
    # monogram
    u = size / 100.0
    w = 11.5 * u
    white = (255, 255, 255, 255)
    cv.line([(x + 33 * u, y + 27 * u), (x + 33 * u, y + 73 * u)], white, w)
    cv.line([(x + 68 * u, y + 27 * u), (x + 44 * u, y + 51 * u)], white, w)
    cv.line([(x + 50 * u, y + 56 * u), (x + 69 * u, y + 73 * u)], rgba(WHITE, 215), w)


# ---------------------------------------------------------------------------
# Images
# ---------------------------------------------------------------------------
def hero_base(w, h):
    cv = Canvas(w, h, rgba(PAGE))
    grad = linear_gradient(w * SS, int(h * 0.78) * SS, ACCENT_TINT, PAGE)
    cv.im.paste(grad, (0, 0))
    # soft decorative discs
    cv.glow(w - 40, -10, 210, 170, ACCENT, 26, 30)
    cv.glow(30, 40, 120, 100, ACCENT, 14, 30)
    cv.circle(w - 70, 40, 120, outline=rgba(ACCENT, 28), width=1.2)
    cv.circle(w - 70, 40, 160, outline=rgba(ACCENT, 16), width=1.0)
    dot_grid(cv, 26, 26, 6, 4, 12, 1.3, ACCENT, 60)
    return cv


def make_hero(complete=False):
    w, h = WINDOW_W, HERO_H
    cv = hero_base(w, h)
    cx = w / 2
    mark_y = 58
    if complete:
        mark_y = 62
        for rr, a in ((78, 22), (104, 12)):
            cv.circle(cx, mark_y + HERO_MARK / 2, rr, outline=rgba(ACCENT, a + 20), width=1.2)
            cv.circle(cx, mark_y + HERO_MARK / 2, rr, fill=rgba(ACCENT, a // 3))
    draw_mark(cv, cx - HERO_MARK / 2, mark_y, HERO_MARK)
    cv.text((cx, mark_y + HERO_MARK + 44), "Krovlin", FONT_BOLD, 34, rgba(INK), anchor="ms")
    cv.text((cx, mark_y + HERO_MARK + 66), "by Quorvelant", FONT_REGULAR, 13, rgba(MUTED),
            anchor="ms")
    # soft accent glow under the big button (its position is fixed by the layouts)
    cv.glow(cx, INSTALL_BTN_Y + 36, BIG_BTN[0] * 0.40, 10, ACCENT, 70, 14)
    # hairline at the bottom: separates the upper part from the panel below
    cv.rrect((0, h - 1, w, h), 0, fill=rgba(HAIRLINE))
    return cv.image()


def make_panel_bg():
    w, h = WINDOW_W, PANEL_H
    cv = Canvas(w, h, rgba(PANEL))
    shade = linear_gradient(w * SS, 10 * SS, (0xE9, 0xEC, 0xF0), PANEL)
    cv.im.paste(shade, (0, 0))
    return cv.image()


def make_message_bg(w, h):
    cv = Canvas(w, h, rgba(PAGE))
    top = linear_gradient(w * SS, 60 * SS, ACCENT_TINT, PAGE)
    cv.im.paste(top, (0, 0))
    draw_mark(cv, 12, 8, 16, shadow=False)
    cv.text((34, 21), "Krovlin", FONT_SEMI, 12, rgba(INK), anchor="ls")
    cv.rrect((0, MSG_FOOTER_Y, w, h), 0, fill=rgba(FOOTER))
    cv.rrect((0, MSG_FOOTER_Y, w, MSG_FOOTER_Y + 1), 0, fill=rgba(HAIRLINE))
    return cv.image()


def title_button(kind):
    """minbtn / closebtn: four 20x20 states."""
    states = []
    for state in ("normal", "hot", "pushed", "disabled"):
        cv = Canvas(TITLE_BTN, TITLE_BTN)
        c = TITLE_BTN / 2
        glyph = rgba(GLYPH)
        if state == "hot":
            if kind == "close":
                cv.circle(c, c, 10, fill=rgba(CLOSE_HOT))
                glyph = rgba(WHITE)
            else:
                cv.circle(c, c, 10, fill=rgba(ACCENT, 38))
                glyph = rgba(INK)
        elif state == "pushed":
            if kind == "close":
                cv.circle(c, c, 10, fill=rgba(CLOSE_PRESSED))
                glyph = rgba(WHITE)
            else:
                cv.circle(c, c, 10, fill=rgba(ACCENT, 70))
                glyph = rgba(INK)
        elif state == "disabled":
            glyph = rgba(DISABLED_GLYPH)
        if kind == "close":
            d = 3.6
            cv.line([(c - d, c - d), (c + d, c + d)], glyph, 1.5)
            cv.line([(c - d, c + d), (c + d, c - d)], glyph, 1.5)
        else:
            cv.line([(c - 4.2, c + 0.5), (c + 4.2, c + 0.5)], glyph, 1.5)
        states.append(cv.image())
    return strip_of(states)


def big_button():
    """btn_install / btn_Start_now: four 200x44 states; the layouts draw rows 2..42."""
    w, h = BIG_BTN
    y0, y1 = BIG_BTN_BODY
    fills = {
        "normal": (ACCENT_HI, ACCENT),
        "hot": (mix(ACCENT_HI, WHITE, 0.12), mix(ACCENT, WHITE, 0.08)),
        "pushed": (ACCENT_LO, ACCENT_PRESSED),
        "disabled": (ACCENT_DISABLED, ACCENT_DISABLED),
    }
    states = []
    for state in ("normal", "hot", "pushed", "disabled"):
        cv = Canvas(w, h)
        top, bottom = fills[state]
        cv.gradient_rrect((0, y0, w, y1), BTN_RADIUS, top, bottom)
        if state != "disabled":
            # 1px light edge along the top for a little depth
            hl = cv.layer()
            ImageDraw.Draw(hl).rounded_rectangle(cv.box((0, y0, w, y1)), radius=BTN_RADIUS * SS,
                                                 outline=(255, 255, 255, 46), width=SS)
            mask = Image.new("L", hl.size, 0)
            ImageDraw.Draw(mask).rectangle([0, y0 * SS, w * SS, (y0 + 10) * SS], fill=255)
            hl.putalpha(ImageChops.multiply(hl.getchannel("A"), mask))
            cv.paste(hl)
        states.append(cv.image())
    return strip_of(states)


def small_button(primary):
    """btn_browse / btn_min / btn_no (secondary) and btn_yes (primary): four 110x28 states."""
    w, h = SMALL_BTN
    states = []
    for state in ("normal", "hot", "pushed", "disabled"):
        cv = Canvas(w, h)
        b = (0.5, 0.5, w - 0.5, h - 0.5)
        if primary:
            f = {"normal": (ACCENT_HI, ACCENT), "hot": (mix(ACCENT_HI, WHITE, 0.12),
                                                        mix(ACCENT, WHITE, 0.08)),
                 "pushed": (ACCENT_LO, ACCENT_PRESSED),
                 "disabled": (ACCENT_DISABLED, ACCENT_DISABLED)}[state]
            cv.gradient_rrect((0, 0, w, h), SMALL_RADIUS, f[0], f[1])
        else:
            fill, border = {"normal": (WHITE, BORDER), "hot": (ACCENT_TINT, BORDER_HOT),
                            "pushed": (ACCENT_TINT2, ACCENT),
                            "disabled": (DISABLED_FILL, DISABLED_BORDER)}[state]
            cv.rrect(b, SMALL_RADIUS, fill=rgba(fill), outline=rgba(border), width=1)
        states.append(cv.image())
    return strip_of(states)


def field(w, h, chevron):
    """combo.png / edit.png: four states (normal, hot, pushed or focused, disabled)."""
    states = []
    for state in ("normal", "hot", "pushed", "disabled"):
        cv = Canvas(w, h)
        fill, border, bw = {"normal": (WHITE, BORDER, 1), "hot": (WHITE, BORDER_HOT, 1),
                            "pushed": (WHITE, ACCENT, 1.4),
                            "disabled": (DISABLED_FILL, DISABLED_BORDER, 1)}[state]
        cv.rrect((0.5, 0.5, w - 0.5, h - 0.5), 4, fill=rgba(fill), outline=rgba(border), width=bw)
        if chevron:
            g = rgba(DISABLED_GLYPH if state == "disabled" else
                     (ACCENT if state == "pushed" else GLYPH))
            cx, cy = w - 16, h / 2
            if state == "pushed":
                cv.line([(cx - 4, cy + 2), (cx, cy - 2), (cx + 4, cy + 2)], g, 1.5)
            else:
                cv.line([(cx - 4, cy - 2), (cx, cy + 2), (cx + 4, cy - 2)], g, 1.5)
        states.append(cv.image())
    return strip_of(states)


def checkbox(ticked):
    cv = Canvas(CHECK, CHECK)
    b = (2.5, 2.5, CHECK - 2.5, CHECK - 2.5)
    if ticked:
        cv.gradient_rrect((2, 2, CHECK - 2, CHECK - 2), 4, ACCENT_HI, ACCENT)
        cv.line([(6.2, 10.3), (8.8, 12.9), (13.9, 7.4)], rgba(WHITE), 1.9)
    else:
        cv.rrect(b, 3.5, fill=rgba(WHITE), outline=rgba((0xA9, 0xB6, 0xC4)), width=1.2)
    return cv.image()


def option_dot(selected):
    cv = Canvas(DOT, DOT)
    if selected:
        cv.circle(DOT / 2, DOT / 2, DOT / 2, fill=rgba(ACCENT))
    else:
        cv.circle(DOT / 2, DOT / 2, DOT / 2, fill=rgba((0xB8, 0xC6, 0xD4)))
    return cv.image()


def progress_images():
    w, h = PROGRESS
    bk = Canvas(w, h, rgba((0xE3, 0xEB, 0xF3)))
    fore = Canvas(w, h)
    g = linear_gradient(w * SS, h * SS, (0x63, 0xC0, 0xFF), ACCENT, horizontal=True)
    fore.im.paste(g, (0, 0))
    return bk.image(), fore.image()


def message_icon(kind):
    cv = Canvas(ICON, ICON)
    c = ICON / 2
    top, bottom = (ACCENT_HI, ACCENT) if kind == "help" else (WARN_HI, WARN)
    cv.shadow((3, 3, ICON - 3, ICON - 3), 17, blur=3, offset=(0, 1.5), alpha=50,
              color=ACCENT_PRESSED if kind == "help" else (0xB0, 0x6A, 0x00))
    cv.gradient_rrect((2, 2, ICON - 2, ICON - 2), 18, top, bottom)
    white = rgba(WHITE)
    if kind == "help":
        cv.text((c + 0.3, c + 0.5), "?", FONT_BOLD, 25, white, anchor="mm")
    else:
        cv.line([(c, 10.5), (c, 23)], white, 4.2)
        cv.circle(c, 29.2, 2.5, fill=white)
    return cv.image()


def app_icon(path):
    """The executable's icon (resource KROVLIN_RES_ICON of src/resources/ResourceIds.h): the brand
    mark at the sizes Windows asks for."""
    sizes = (256, 64, 48, 32, 24, 16)
    images = []
    for n in sizes:
        cv = Canvas(n, n)
        draw_mark(cv, 0, 0, n)
        images.append(cv.image())
    images[0].save(path, sizes=[(n, n) for n in sizes], append_images=images[1:])


def logo():
    w, h = LOGO
    cv = Canvas(w, h)
    x = (w - LOGO_MARK) / 2
    draw_mark(cv, x, 6, LOGO_MARK)
    return cv.image()


# --- carousel -------------------------------------------------------------
def carousel_base():
    w, h = CAROUSEL
    cv = Canvas(w, h, rgba(PAGE))
    g = linear_gradient(w * SS, h * SS, (0xF1, 0xF7, 0xFE), PAGE)
    cv.im.paste(g, (0, 0))
    cv.glow(-20, 250, 150, 120, ACCENT, 16, 40)
    cv.glow(w + 10, 40, 170, 130, ACCENT, 18, 40)
    dot_grid(cv, w - 88, h - 80, 5, 4, 12, 1.2, ACCENT, 55)
    dot_grid(cv, 34, CAPTION_BOX[3] + 46, 4, 3, 12, 1.2, ACCENT, 45)
    return cv


def card(cv, b, r=10, fill=WHITE, shadow_alpha=46):
    cv.shadow(b, r, blur=14, offset=(0, 6), alpha=shadow_alpha)
    cv.rrect(b, r, fill=rgba(fill))


def bars(cv, x, y, widths, h=5, gap=9, color=HAIRLINE):
    for i, bw in enumerate(widths):
        cv.rrect((x, y + i * gap, x + bw, y + i * gap + h), h / 2, fill=rgba(color))


def folder_tile(cv, x, y, w, h, color, alpha=255):
    tab = h * 0.28
    cv.rrect((x, y, x + w * 0.45, y + tab + 4), 3, fill=rgba(mix(color, (0, 0, 0), 0.08), alpha))
    cv.rrect((x, y + tab, x + w, y + h), 4, fill=rgba(color, alpha))


def carousel_1():
    """Feature 1: everything organised in one workspace."""
    cv = carousel_base()
    cx = CAROUSEL[0] / 2
    # main window card
    x0, y0, x1, y1 = cx - 168, 146, cx + 168, ILLUSTRATION_BOTTOM
    card(cv, (x0, y0, x1, y1), 12)
    cv.rrect((x0, y0, x1, y0 + 22), 12, fill=rgba((0xF4, 0xF7, 0xFB)))
    cv.rrect((x0, y0 + 12, x1, y0 + 22), 0, fill=rgba((0xF4, 0xF7, 0xFB)))
    for i, col in enumerate(((0xFF, 0x6B, 0x6B), (0xFF, 0xC1, 0x4D), (0x3D, 0xD6, 0x8C))):
        cv.circle(x0 + 14 + i * 11, y0 + 11, 3.2, fill=rgba(mix(col, WHITE, 0.25)))
    cv.rrect((x0 + 110, y0 + 6, x1 - 110, y0 + 16), 5, fill=rgba(WHITE))
    # sidebar
    cv.rrect((x0, y0 + 22, x0 + 78, y1), 0, fill=rgba((0xF8, 0xFA, 0xFD)))
    for i, wdt in enumerate((46, 38, 52, 34)):
        yy = y0 + 36 + i * 16
        col = ACCENT if i == 0 else (0xC9, 0xD4, 0xE0)
        cv.rrect((x0 + 12, yy, x0 + 20, yy + 8), 2, fill=rgba(col))
        cv.rrect((x0 + 26, yy + 1.5, x0 + 26 + wdt - 10, yy + 6.5), 2.5,
                 fill=rgba(ACCENT_TINT2 if i == 0 else HAIRLINE))
    # grid of folders
    gx, gy = x0 + 94, y0 + 34
    tones = [ACCENT, (0x5C, 0xB6, 0xFA), (0x8E, 0xCC, 0xFB), (0xB9, 0xDE, 0xFC)]
    for j in range(2):
        for i in range(4):
            tx = gx + i * 58
            ty = gy + j * 44
            folder_tile(cv, tx, ty, 44, 28, tones[(i + j) % 4])
            cv.rrect((tx, ty + 32, tx + 36, ty + 37), 2.5, fill=rgba(HAIRLINE))
    # floating photo card (left) and document card (right)
    px0, py0 = x0 - 62, 176
    card(cv, (px0, py0, px0 + 92, py0 + 74), 10, shadow_alpha=60)
    cv.gradient_rrect((px0 + 8, py0 + 8, px0 + 84, py0 + 56), 6, (0xBF, 0xE3, 0xFF),
                      (0x7F, 0xC4, 0xFF))
    cv.polygon([(px0 + 8, py0 + 56), (px0 + 34, py0 + 30), (px0 + 52, py0 + 48),
                (px0 + 62, py0 + 40), (px0 + 84, py0 + 56)], rgba(ACCENT))
    cv.circle(px0 + 66, py0 + 20, 5, fill=rgba(WHITE, 230))
    bars(cv, px0 + 8, py0 + 62, [48], h=5)
    dx0, dy0 = x1 - 26, 160
    card(cv, (dx0, dy0, dx0 + 80, dy0 + 96), 10, shadow_alpha=60)
    cv.rrect((dx0 + 10, dy0 + 12, dx0 + 30, dy0 + 32), 6, fill=rgba(ACCENT_TINT2))
    cv.rrect((dx0 + 15, dy0 + 18, dx0 + 25, dy0 + 20), 1, fill=rgba(ACCENT))
    cv.rrect((dx0 + 15, dy0 + 23, dx0 + 23, dy0 + 25), 1, fill=rgba(ACCENT))
    bars(cv, dx0 + 10, dy0 + 42, [60, 52, 58, 36], h=5)
    cv.circle(dx0 + 66, dy0 + 14, 9, fill=rgba((0x2E, 0xC2, 0x7E)))
    cv.line([(dx0 + 62, dy0 + 14.5), (dx0 + 65, dy0 + 17.5), (dx0 + 70.5, dy0 + 11.5)],
            rgba(WHITE), 1.8)
    return cv.image()


def cloud_path(cx, cy, s):
    """Circles that together make a cloud, as (cx, cy, r) in units of s."""
    return [(cx - 0.55 * s, cy + 0.12 * s, 0.36 * s), (cx - 0.1 * s, cy - 0.18 * s, 0.5 * s),
            (cx + 0.45 * s, cy + 0.02 * s, 0.4 * s)]


def carousel_2():
    """Feature 2: automatic backup, one-click restore."""
    cv = carousel_base()
    w, h = CAROUSEL
    cx, cy = w / 2, 212
    # dashed connection arcs
    for side in (-1, 1):
        pts = []
        for i in range(0, 19):
            t = i / 18
            x = cx + side * (62 + 104 * t)
            y = cy + 6 - 10 * math.sin(math.pi * t)
            pts.append((x, y))
        for i in range(0, len(pts) - 1, 2):
            cv.line([pts[i], pts[i + 1]], rgba(ACCENT, 110), 2)
    # laptop (left)
    lx, ly = cx - 236, 176
    card(cv, (lx, ly, lx + 110, ly + 72), 8, shadow_alpha=55)
    cv.gradient_rrect((lx + 7, ly + 7, lx + 103, ly + 65), 4, (0xDA, 0xEE, 0xFF), (0xB4, 0xDB, 0xFF))
    bars(cv, lx + 16, ly + 18, [52, 70, 40], h=5, gap=11, color=WHITE)
    cv.rrect((lx - 12, ly + 72, lx + 122, ly + 80), 4, fill=rgba((0xDD, 0xE5, 0xEE)))
    cv.rrect((lx + 44, ly + 72, lx + 66, ly + 75), 1.5, fill=rgba((0xC6, 0xD1, 0xDD)))
    # documents stack (right)
    rx, ry = cx + 150, 168
    for k, (dx, dy, a) in enumerate(((16, -10, 255), (8, -5, 255), (0, 0, 255))):
        card(cv, (rx + dx, ry + dy, rx + dx + 76, ry + dy + 92), 9,
             shadow_alpha=30 if k < 2 else 55)
    bars(cv, rx + 12, ry + 40, [52, 44, 50, 30], h=5)
    cv.rrect((rx + 12, ry + 14, rx + 34, ry + 30), 5, fill=rgba(ACCENT_TINT2))
    cv.polygon([(rx + 15, ry + 27), (rx + 21, ry + 20), (rx + 25, ry + 24), (rx + 28, ry + 21),
                (rx + 32, ry + 27)], rgba(ACCENT))
    # cloud with an up arrow
    s = 86
    lay = Canvas(w, h)
    for (x, y, r) in cloud_path(cx, cy - 6, s):
        lay.circle(x, y, r, fill=(255, 255, 255, 255))
    lay.rrect((cx - 0.55 * s, cy - 6 + 0.05 * s, cx + 0.45 * s, cy - 6 + 0.48 * s), 0.2 * s,
              fill=(255, 255, 255, 255))
    mask = lay.im.getchannel("A")
    sh = Image.new("RGBA", mask.size, rgba(ACCENT_PRESSED, 0))
    sh.putalpha(mask.point(lambda v: v * 70 // 255))
    sh = ImageChops.offset(sh, 0, 8 * SS).filter(ImageFilter.GaussianBlur(9 * SS))
    cv.paste(sh)
    grad = linear_gradient(w * SS, h * SS, ACCENT_HI, ACCENT_LO)
    cloud = Image.new("RGBA", mask.size, (0, 0, 0, 0))
    cloud.paste(grad, (0, 0), mask)
    cv.paste(cloud)
    ay = cy + 2
    cv.line([(cx - 2, ay + 24), (cx - 2, ay - 14)], rgba(WHITE), 6)
    cv.line([(cx - 16, ay - 1), (cx - 2, ay - 15), (cx + 12, ay - 1)], rgba(WHITE), 6)
    # shield badge
    bx, by = cx + 46, cy + 24
    cv.circle(bx, by, 17, fill=rgba(WHITE))
    cv.circle(bx, by, 13.5, fill=rgba((0x2E, 0xC2, 0x7E)))
    cv.line([(bx - 6, by + 0.5), (bx - 1.5, by + 5), (bx + 6.5, by - 4)], rgba(WHITE), 2.6)
    return cv.image()


def carousel_3():
    """Feature 3: find any file in seconds."""
    cv = carousel_base()
    w, h = CAROUSEL
    cx = w / 2
    # search bar
    sx0, sy0, sx1, sy1 = cx - 170, 142, cx + 170, 172
    card(cv, (sx0, sy0, sx1, sy1), 16, shadow_alpha=50)
    cv.circle(sx0 + 20, sy0 + 14, 6, outline=rgba(ACCENT), width=2)
    cv.line([(sx0 + 24.5, sy0 + 18.5), (sx0 + 28, sy0 + 22)], rgba(ACCENT), 2)
    cv.rrect((sx0 + 40, sy0 + 11, sx0 + 126, sy0 + 19), 4, fill=rgba(ACCENT_TINT2))
    cv.rrect((sx0 + 127, sy0 + 7, sx0 + 128.5, sy0 + 23), 0.7, fill=rgba(ACCENT))
    # result rows
    for i in range(3):
        ry0 = 182 + i * 32
        hl = i == 0
        b = (cx - 150, ry0, cx + 150, ry0 + 26)
        if hl:
            card(cv, b, 9, fill=WHITE, shadow_alpha=55)
            cv.rrect(b, 9, outline=rgba(ACCENT, 150), width=1.3)
        else:
            cv.rrect(b, 9, fill=rgba(WHITE, 215))
        ic = ACCENT if hl else (0xBF, 0xD9, 0xF6)
        folder_tile(cv, b[0] + 10, ry0 + 5, 22, 16, ic)
        cv.rrect((b[0] + 42, ry0 + 6, b[0] + 42 + (120 if hl else 100 - i * 10), ry0 + 12), 3,
                 fill=rgba(INK if hl else (0xD5, 0xDE, 0xE8), 170 if hl else 255))
        cv.rrect((b[0] + 42, ry0 + 16, b[0] + 42 + (70 if hl else 60), ry0 + 20), 2,
                 fill=rgba(HAIRLINE))
        if hl:
            cv.rrect((b[2] - 56, ry0 + 6, b[2] - 12, ry0 + 20), 7, fill=rgba(ACCENT_TINT2))
            cv.rrect((b[2] - 48, ry0 + 11.5, b[2] - 20, ry0 + 14.5), 1.5, fill=rgba(ACCENT))
    # magnifier
    mx, my, mr = cx + 184, 198, 32
    cv.line([(mx + mr * 0.68, my + mr * 0.68), (mx + mr * 1.32, my + mr * 1.32)],
            rgba(ACCENT_PRESSED), 12)
    cv.circle(mx + 4, my + 6, mr + 4, fill=rgba(SHADOW, 20))
    cv.circle(mx, my, mr, fill=rgba(ACCENT))
    cv.circle(mx, my, mr - 9, fill=rgba((0xEE, 0xF7, 0xFF)))
    cv.circle(mx - 9, my - 9, 7, fill=rgba(WHITE, 200))
    # small sparkles
    for (x, y, r) in ((cx - 210, 170, 4), (cx - 196, 246, 3), (cx + 236, 150, 3)):
        cv.circle(x, y, r, fill=rgba(ACCENT, 120))
    return cv.image()


# --- splash ---------------------------------------------------------------
def waiting_bg():
    cv = Canvas(SPLASH, SPLASH)
    c = SPLASH / 2
    r = 146
    cv.glow(c, c + 4, r, r, SHADOW, 60, 12)
    cv.circle(c, c, r, fill=rgba(WHITE))
    cv.circle(c, c, r, outline=rgba(HAIRLINE), width=1)
    cv.circle(c, c, SPINNER_RADIUS, outline=rgba((0xE6, 0xEE, 0xF6)), width=SPINNER_WIDTH)
    return cv.image()


_angle_map = None


def angle_map():
    """L image at SS resolution: the angle around the splash centre, 0..255 for 0..360 degrees
    (clockwise from three o'clock), computed once."""
    global _angle_map
    if _angle_map is None:
        n = SPLASH * SS
        c = n / 2.0
        data = bytearray(n * n)
        for y in range(n):
            dy = y + 0.5 - c
            row = y * n
            for x in range(n):
                a = math.atan2(dy, x + 0.5 - c)
                data[row + x] = int((a % (2 * math.pi)) / (2 * math.pi) * 256) & 255
        _angle_map = Image.frombytes("L", (n, n), bytes(data))
    return _angle_map


def spinner_frame(i):
    """Frame i of the splash spinner: an accent arc with a fading tail and a round head."""
    cv = Canvas(SPLASH, SPLASH)
    c = SPLASH / 2
    span = 120.0
    head = (-90 + (i + 1) * 360.0 / SPINNER_FRAMES) % 360
    ring = Image.new("L", cv.im.size, 0)
    d = ImageDraw.Draw(ring)
    r_out = (SPINNER_RADIUS + SPINNER_WIDTH / 2) * SS
    r_in = (SPINNER_RADIUS - SPINNER_WIDTH / 2) * SS
    d.ellipse([c * SS - r_out, c * SS - r_out, c * SS + r_out, c * SS + r_out], fill=255)
    d.ellipse([c * SS - r_in, c * SS - r_in, c * SS + r_in, c * SS + r_in], fill=0)
    lut = []
    for v in range(256):
        deg = v * 360.0 / 256
        behind = (head - deg) % 360          # how far this angle lies behind the head
        lut.append(int(255 * (1 - behind / span) ** 1.5) if behind <= span else 0)
    alpha = ImageChops.multiply(ring, angle_map().point(lut))
    lay = Image.new("RGBA", cv.im.size, rgba(ACCENT))
    lay.putalpha(alpha)
    cv.paste(lay)
    a = math.radians(head)
    cv.circle(c + SPINNER_RADIUS * math.cos(a), c + SPINNER_RADIUS * math.sin(a),
              SPINNER_WIDTH / 2, fill=rgba(ACCENT))
    return cv.image()


# ---------------------------------------------------------------------------
def save(img, out, rel):
    path = os.path.join(out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, "PNG", optimize=True)
    return rel


def generate(out):
    written = []
    hero = make_hero()
    written.append(save(hero, out, "backgroud.png"))
    written.append(save(make_hero(complete=True), out, "backgroud_complete.png"))
    written.append(save(make_panel_bg(), out, "bg_setting.png"))
    written.append(save(make_message_bg(*MSG_SIZE), out, "bg_message.png"))
    written.append(save(make_message_bg(*MSG_DOWN_SIZE), out, "bg_message_down.png"))
    written.append(save(title_button("min"), out, "button_min.png"))
    written.append(save(title_button("close"), out, "button_close.png"))
    bb = big_button()
    written.append(save(bb, out, "btn_install.png"))
    written.append(save(bb, out, "btn_Start_now.png"))
    secondary = small_button(primary=False)
    written.append(save(secondary, out, "btn_browse.png"))
    written.append(save(secondary, out, "btn_min.png"))
    written.append(save(secondary, out, "btn_no.png"))
    written.append(save(small_button(primary=True), out, "btn_yes.png"))
    written.append(save(field(*COMBO, chevron=True), out, "combo.png"))
    written.append(save(field(*EDIT, chevron=False), out, "edit.png"))
    written.append(save(checkbox(True), out, "checkbox_p.png"))
    written.append(save(checkbox(False), out, "checkbox_h.png"))
    written.append(save(option_dot(False), out, "OptionNormal.png"))
    written.append(save(option_dot(True), out, "OptionSelected.png"))
    bk, fore = progress_images()
    written.append(save(bk, out, "bkprogress.png"))
    written.append(save(fore, out, "progress.png"))
    written.append(save(message_icon("help"), out, "message_help.png"))
    written.append(save(message_icon("exclamation"), out, "message_exclamation.png"))
    written.append(save(logo(), out, "logo.png"))
    written.append(save(scroll_thumb(), out, "scrollbar.png"))
    for n, fn in ((1, carousel_1), (2, carousel_2), (3, carousel_3)):
        written.append(save(fn(), out, "anima/%d.png" % n))
    written.append(save(waiting_bg(), out, "waiting.png"))
    for i in range(SPINNER_FRAMES):
        written.append(save(spinner_frame(i), out, "gif/bg%02d.png" % i))
    return written


def scroll_thumb():
    """Vertical scroll-bar thumb: three 8x40 states (normal, hot, pushed)."""
    w, h = SCROLL_THUMB
    states = []
    for col in ((0xCC, 0xD5, 0xDF), (0xAE, 0xBA, 0xC7), (0x93, 0xA1, 0xB0)):
        cv = Canvas(w, h)
        cv.rrect((1.5, 1, w - 1.5, h - 1), (w - 3) / 2, fill=rgba(col))
        states.append(cv.image())
    return strip_of(states)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "res", "skin"))
    ap.add_argument("--check-text", action="store_true",
                    help="check the language files against the layout widths and exit")
    ap.add_argument("-v", "--verbose", action="store_true", help="with --check-text: list all")
    args = ap.parse_args()
    if args.check_text:
        sys.exit(check_text(verbose=args.verbose))
    written = generate(args.out)
    # the folder holds exactly what this script makes: drop images it no longer makes
    for dirpath, _, files in os.walk(args.out):
        for f in files:
            rel = os.path.relpath(os.path.join(dirpath, f), args.out).replace(os.sep, "/")
            if f.lower().endswith(".png") and rel not in written:
                os.remove(os.path.join(dirpath, f))
                print("removed stale %s" % rel)
    print("wrote %d images into %s" % (len(written), os.path.relpath(args.out, os.getcwd())))
    if args.out == os.path.join(ROOT, "res", "skin"):
        app_icon(os.path.join(ROOT, "src", "resources", "krovlin.ico"))


# ---------------------------------------------------------------------------
# Text check: does every language-file text fit the room the layouts give it?
# ---------------------------------------------------------------------------
# Metric stand-ins: Wine's Tahoma for Tahoma, Liberation Serif for Times New Roman,
# Noto Sans CJK for the CJK / Hangul glyphs that Windows takes from linked fonts.
METRIC_FONTS = {
    ("Tahoma", False): "/usr/share/wine/fonts/tahoma.ttf",
    ("Tahoma", True): "/usr/share/wine/fonts/tahomabd.ttf",
    ("Times New Roman", False): "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    ("Times New Roman", True): "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
}
CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
CJK_FONT_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
# Arabic: Wine's Tahoma has Arabic glyphs; Liberation Serif has none, Noto Naskh stands in
ARABIC_FONTS = {
    ("Times New Roman", False): "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
    ("Times New Roman", True): "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Bold.ttf",
}
# tmHeight / em of the real Windows fonts (usWinAscent + usWinDescent)
LINE_FACTOR = {"Tahoma": 1.2070, "Times New Roman": 1.1074}

# Font tables of the layouts: id -> (family, pixel size, bold, italic, underline)
MAIN_FONTS = {
    0: ("Tahoma", 14, False, False, False), 1: ("Tahoma", 13, False, False, False),
    2: ("Tahoma", 18, True, False, False), 3: ("Tahoma", 12, False, False, False),
    4: ("Tahoma", 13, False, False, False), 5: ("Tahoma", 13, False, True, False),
    6: ("Times New Roman", 14, False, False, False), 7: ("Tahoma", 14, False, False, False),
    8: ("Tahoma", 10, False, False, False), 9: ("Times New Roman", 10, False, False, False),
    10: ("Tahoma", 18, False, False, False), 11: ("Tahoma", 14, False, False, False),
    12: ("Tahoma", 12, False, False, False), 13: ("Tahoma", 13, False, False, False),
    14: ("Tahoma", 12, False, False, False), 15: ("Tahoma", 12, False, True, False),
    16: ("Tahoma", 13, False, False, True),
}
MESSAGE_FONTS = {0: ("Tahoma", 12, False, False, False), 1: ("Tahoma", 14, False, False, False)}

_font_cache = {}


def _metric_font(path, px, index=0, raqm=False):
    key = (path, px, index, raqm)
    if key not in _font_cache:
        eng = ImageFont.Layout.RAQM if raqm else ImageFont.Layout.BASIC
        _font_cache[key] = ImageFont.truetype(path, px, index=index, layout_engine=eng)
    return _font_cache[key]


def _is_cjk(ch):
    o = ord(ch)
    return (0x2E80 <= o <= 0x9FFF or 0xAC00 <= o <= 0xD7AF or 0xF900 <= o <= 0xFAFF
            or 0xFF00 <= o <= 0xFFEF or 0x3000 <= o <= 0x303F or 0x1100 <= o <= 0x11FF)


def _is_arabic(ch):
    return 0x0600 <= ord(ch) <= 0x06FF or 0xFE70 <= ord(ch) <= 0xFEFF


def text_width(s, fontdef):
    """Width in pixels of plain text s in font fontdef (family, px, bold, ...)."""
    family, px, bold = fontdef[0], fontdef[1], fontdef[2]
    total = 0.0
    run, run_kind = "", None
    for ch in s + "\0":
        kind = "cjk" if _is_cjk(ch) else ("end" if ch == "\0" else "latin")
        if kind != run_kind and run:
            if run_kind == "cjk":
                f = _metric_font(CJK_FONT_BOLD if bold else CJK_FONT, px)
                total += f.getlength(run)
            else:
                raqm = any(_is_arabic(c) for c in run)
                path = METRIC_FONTS[(family, bold)]
                if raqm:
                    path = ARABIC_FONTS.get((family, bold), path)
                f = _metric_font(path, px, raqm=raqm)
                total += f.getlength(run, direction="rtl") if raqm else f.getlength(run)
            run = ""
        run_kind = kind
        run += ch if ch != "\0" else ""
    return total


def line_height(fontdef):
    return math.ceil(fontdef[1] * LINE_FACTOR[fontdef[0]])


TAG = re.compile(r"\{(/?)([a-z])(?: ([^}]*))?\}")


def rich_runs(markup, fonts, default_font):
    """Splits toolkit markup into (kind, text, font id) items: kind 'text' or 'br'."""
    items, stack = [], [default_font]
    pos = 0
    for m in TAG.finditer(markup):
        if m.start() > pos:
            items.append(("text", markup[pos:m.start()], stack[-1]))
        close, tag, arg = m.group(1), m.group(2), m.group(3)
        if tag == "f":
            if close:
                if len(stack) > 1:
                    stack.pop()
            else:
                stack.append(int(arg.split()[0]) if arg else default_font)
        elif tag == "n" and not close:
            items.append(("br", "", stack[-1]))
        elif tag == "p" and not close:
            items.append(("para", "", stack[-1]))
        pos = m.end()
    if pos < len(markup):
        items.append(("text", markup[pos:], stack[-1]))
    return items


def _break_units(text):
    """Breakable units: a word with its trailing blanks, or one CJK character."""
    units, cur = [], ""
    for ch in text:
        if _is_cjk(ch) and ch not in "，。、：；！？）」』】》":
            if cur:
                units.append(cur)
            cur = ch
        elif ch == " ":
            cur += ch
            units.append(cur)
            cur = ""
        else:
            if cur and (cur[-1] == " " or _is_cjk(cur[-1])) and not _is_cjk(ch):
                if not (ch in "，。、：；！？）」』】》"):
                    units.append(cur)
                    cur = ""
            cur += ch
    if cur:
        units.append(cur)
    return units


def layout_rich(markup, fonts, default_font, width):
    """Word-wraps markup into lines; returns (lines, total height, widest line).
    Each line is a list of (text, font id)."""
    lines, heights, widths = [[]], [line_height(fonts[default_font])], [0.0]
    for kind, text, fid in rich_runs(markup, fonts, default_font):
        fontdef = fonts[fid]
        if kind in ("br", "para"):
            if kind == "para" and not lines[-1]:
                continue
            lines.append([])
            heights.append(line_height(fonts[default_font]))
            widths.append(0.0)
            continue
        heights[-1] = max(heights[-1], line_height(fontdef))
        for unit in _break_units(text):
            uw = text_width(unit, fontdef)
            if widths[-1] + text_width(unit.rstrip(" "), fontdef) > width and lines[-1]:
                lines.append([])
                heights.append(line_height(fontdef))
                widths.append(0.0)
                if not unit.strip():
                    continue
            lines[-1].append((unit, fid))
            widths[-1] += uw
    widest = 0.0
    for ln in lines:
        widest = max(widest, sum(text_width(t, fonts[f]) for t, f in ln) -
                     (text_width(ln[-1][0], fonts[ln[-1][1]]) -
                      text_width(ln[-1][0].rstrip(" "), fonts[ln[-1][1]]) if ln else 0))
    return lines, sum(heights), widest


# Room that the layouts give each entry: (width, lines allowed, font table, default font).
# Keep in step with res/*.xml (the widths are also listed in res/README.md).
INSTALL_ROOM = {
    "select_language_text": (140, 1, MAIN_FONTS, 4),
    "install_btn": (180, 1, MAIN_FONTS, 0),
    "install_setting": (150, 1, MAIN_FONTS, 16),
    "license_link": (420, 1, MAIN_FONTS, 1),
    "browser_btn": (100, 1, MAIN_FONTS, 1),
    "space_need": (290, 1, MAIN_FONTS, 8),
    "space_free": (290, 1, MAIN_FONTS, 8),
    "install_label": (460, 1, MAIN_FONTS, 4),
    "install_path_text": (590, 1, MAIN_FONTS, 4),
    "install_minbtn": (100, 1, MAIN_FONTS, 1),
    "finish_label": (590, 1, MAIN_FONTS, 9),
    "start_app": (180, 1, MAIN_FONTS, 0),
    "agree_improvement": (560, 1, MAIN_FONTS, 1),
}
MESSAGE_ROOM = {
    "msg_describe": (360, 5, MESSAGE_FONTS, 0),     # every ...DesText / UrlFailDexText
    "button": (100, 1, MESSAGE_FONTS, 0),           # Yes/No/Replace/Cancel/Confirm/Retry/OK
}
BUTTON_ENTRIES = ("YesText", "NoText", "ReplaceText", "CancelText", "ConfirmText", "RetryText", "OkButtonText")
CAPTION_SPEC = ("Tahoma", 15, True, False, False)   # 11 pt bold at 96 dpi
WIDTH_MARGIN = 1.05        # measured widths are multiplied by this before comparing (font
                           # stand-ins and rendering differ a little from Windows)
LICENSE_WIDTH = 570                                  # license_text is 580 wide; keep 10 spare
LANGUAGES = [  # file, licence control, licence panel height
    ("language_english.xml", "license_english", 1195),
    ("language_japanese.xml", "license_japanese", 1095),
    ("language_chinese.xml", "license_chinese", 970),
    ("language_spanish.xml", "license_spanish", 1165),
    ("language_german.xml", "license_german", 1210),
    ("language_french.xml", "license_french", 1135),
    ("language_russian.xml", "license_russian", 1150),
    ("language_portuguese.xml", "license_portuguese", 1070),
    ("language_arabic.xml", "license_arabic", 1070),
    ("language_italiano.xml", "license_italiano", 1070),
    ("language_chinesetrad.xml", "license_chinesetrad", 970),
    ("language_korean.xml", "license_korean", 1000),
    ("language_nederland.xml", "license_nederlands", 1210),
    ("language_indonesian.xml", "license_indonesian", 1195),
    ("language_turkish.xml", "license_turkish", 1195),
]


def _entries(path, page):
    root = ET.parse(path).getroot()
    for el in root.iter():
        if el.get("name") == page:
            return [(c.get("name"), c.get("text", "")) for c in el]
    return []


def check_text(res=os.path.join(ROOT, "res"), verbose=False):
    problems = 0
    licences = {}
    lic_path = os.path.join(res, "License.xml")
    if os.path.exists(lic_path):
        for el in ET.parse(lic_path).getroot().iter():
            if el.get("name", "").startswith("license_"):
                licences[el.get("name")] = el.get("text", "")
    for fname, lic_name, panel_h in LANGUAGES:
        path = os.path.join(res, "language", fname)
        report = []
        for name, text in _entries(path, "install_page"):
            if name.startswith("anima_text_"):
                t = text.replace("{n}", "\n", 1)
                lines = sum(max(1, math.ceil(text_width(part, CAPTION_SPEC) / 590.0))
                            for part in t.split("\n"))
                ok = lines <= 2
                report.append((ok, "%-22s %d caption line(s)" % (name, lines)))
                continue
            if name not in INSTALL_ROOM:
                continue
            width, max_lines, fonts, dflt = INSTALL_ROOM[name]
            sample = text.replace("%0.f%%", "100%").replace("%.1f", "999.9")
            lines, _, widest = layout_rich(sample, fonts, dflt, 10 ** 6)
            ok = widest * WIDTH_MARGIN <= width
            report.append((ok, "%-22s %5.0f of %d px" % (name, widest, width)))
        for name, text in _entries(path, "message_page"):
            if name.endswith("DesText") or name.endswith("DexText"):
                width, max_lines, fonts, dflt = MESSAGE_ROOM["msg_describe"]
                lines, h, _ = layout_rich(text, fonts, dflt, width / WIDTH_MARGIN)
                n = len([ln for ln in lines if ln]) if text else 0
                ok = n <= max_lines
                report.append((ok, "%-22s %d of %d lines" % (name, n, max_lines)))
            elif name in BUTTON_ENTRIES:
                width, _, fonts, dflt = MESSAGE_ROOM["button"]
                w = text_width(text, fonts[dflt])
                ok = w * WIDTH_MARGIN <= width
                report.append((ok, "%-22s %5.0f of %d px" % (name, w, width)))
        if lic_name in licences:
            _, h, _ = layout_rich(licences[lic_name], MAIN_FONTS, 6, LICENSE_WIDTH)
            ok = h <= panel_h * 0.92   # keep room for a slightly taller line height
            report.append((ok, "%-22s %5d of %d px high (%.0f%%)" % (lic_name, h, panel_h,
                                                                   100.0 * h / panel_h)))
        else:
            report.append((False, "%-22s missing from License.xml" % lic_name))
        bad = [r for ok, r in report if not ok]
        problems += len(bad)
        print("%s: %s" % (fname, "ok" if not bad else "%d problem(s)" % len(bad)))
        for ok, r in report:
            if verbose or not ok:
                print("   %s %s" % ("  " if ok else "!!", r))
    print("%d problem(s)" % problems)
    return 1 if problems else 0


if __name__ == "__main__":
    main()
