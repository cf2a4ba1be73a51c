/*
 * Draws the measurement plot (Tgraphe) and the oscilloscope trace (TgrapheOsc) with the QPainter
 * held in Canvas. Each DrawG clears the clip or the device, draws the grid, and then derives
 * linear screen mappings from the given rectangle: a and b for each channel, or Ax, Bx, Ay and By
 * for the oscilloscope. Cursor and point drawing rely on a DrawG having set these mappings first.
 * Tgraphe maps the abscissa channel, which is logarithmic or linear, horizontally, and channels 1
 * to derniere() vertically. It draws each point as an ellipse sized by its uncertainty and
 * overlays the current point and the cursor in not-xor mode, so drawing the same thing twice
 * erases it. EnregistrePointCourant appends the current values to the tables, and tri orders them
 * by abscissa.
 */
#include "measure/graphe.h"

#include "measure/unites.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace {

// These are the channel colours that RetablitCouleursVoies restores; CouleurVoie starts as a copy
// of them.
const std::array<QColor, NbreVoiesMult> couleursInitiales{
    QColor(0, 0, 0), QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255), QColor(128, 0, 128), QColor(0, 0, 0)};

constexpr double LimiteEcran = 1 << 28;

QColor couleurFenetre()
{
    // qGuiApp is a plain cast: under a QCoreApplication (the command-line tool) it is not null.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::palette().color(QPalette::Base)
               : QColor(Qt::white);
}

// Nearest integer, halves to even, kept well inside 32 bits.
int arrondiEcran(double v)
{
    if (std::isnan(v))
        return -1;
    // Rounding follows the current mode, by default to nearest even: 2.5 gives 2 and 3.5 gives 4.
    // A value such as 1e12 is clamped to 268435456.
    return int(std::clamp(std::nearbyint(v), -LimiteEcran, LimiteEcran));
}

// The rectangle filled at the start of a full redraw: the painter's clip, or its whole device.
QRect rectangleAEffacer(const QPainter &p)
{
    // With a clip set, only the clipped area is refilled, so a partial repaint leaves the rest of
    // the device as it was.
    if (p.hasClipping())
        return p.clipBoundingRect().toAlignedRect();
    const QPaintDevice *d = p.device();
    // A painter with no device gives an empty rectangle, so nothing is filled.
    return d ? QRect(0, 0, d->width(), d->height()) : QRect();
}

QPen stylo(const QColor &c, int largeur, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(c, largeur, style);
    // Flat caps stop each line at its end points instead of extending it by half a pen width.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

std::array<QColor, NbreVoiesMult> CouleurVoie = couleursInitiales;
std::array<QColor, 3> CouleurVoieOsc{QColor(0, 0, 0), QColor(0, 0, 255), QColor(255, 0, 0)};

void RetablitCouleursVoies() { CouleurVoie = couleursInitiales; }

QFont PoliceGraphe()
{
    // This runs once per process; where Calibri is missing, Qt substitutes Carlito.
    static const bool substitue = [] {
        QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
        return true;
    }();
    (void)substitue;
    QFont f(QStringLiteral("Calibri"));
    f.setPointSize(10);
    return f;
}

// ---- Tgraphe -----------------------------------------------------------------

Tgraphe::Tgraphe() : couleurFond(couleurFenetre())
{
    // The abscissa starts on a logarithmic scale.
    voie[VoieAbscisse].AxeLog = true;
}

// The highest plotted channel index is kept within 0 to 4, so the loops over voie stay within
// those indices.
int Tgraphe::derniere() const { return std::clamp(DerniereVoie, 0, 4); }

// The point count is clamped to the vector size, so a negative NbrePoints plots nothing.
int Tgraphe::nbrePoints() const { return std::clamp(NbrePoints, 0, TailleVecteurMult); }

void Tgraphe::LineG(int x1, int y1, int x2, int y2)
{
    if (Canvas)
        Canvas->drawLine(x1, y1, x2, y2);
}

void Tgraphe::DrawG(const TRectangle &r)
{
    LimiteCourbe = r;
    if (!Canvas)
        return;
    QPainter &p = *Canvas;
    const QFont police = PoliceGraphe();
    p.setFont(police);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);
    hauteurTexte = QFontMetrics(police, p.device()).height();
    // Two text lines are reserved below the curve for the abscissa labels and name. For example, a
    // rectangle from 0 to 400 with 16-pixel text gives a plot from 2 to 368.
    LimiteCourbe.bottom -= 2 * hauteurTexte;
    LimiteCourbe.top += 2;

    p.fillRect(rectangleAEffacer(p), couleurFond);
    p.setBrush(QBrush(couleurFond, Qt::SolidPattern));
    p.setPen(stylo(CouleurGrille, 1));

    // This is the minimum half-height of a point, growing by one for every 220 pixels of plot: a
    // plot 440 pixels high gives 3.
    dimPoint = (LimiteCourbe.bottom - LimiteCourbe.top) / 220 + 1;

    Tvoie &x = voie[VoieAbscisse];
    const double largeur = LimiteCourbe.right - LimiteCourbe.left;
    // Screen x is a·x+b (a·log10 x+b on a log axis), with mini at the left and maxi at the right.
    // For example, mini 10, maxi 1000 and a width of 400 give a = 200 and b = left - 200.
    if (x.AxeLog) {
        x.a = largeur / std::log10(x.maxi / x.mini);
        x.b = LimiteCourbe.left - std::log10(x.mini) * x.a;
    } else {
        x.a = largeur / (x.maxi - x.mini);
        x.b = LimiteCourbe.left - x.mini * x.a;
    }

    if (Quadrillage)
        DrawAxis();

    p.setPen(stylo(CouleurGrille, 1));
    for (int j = 1; j <= derniere(); ++j) {
        Tvoie &v = voie[size_t(j)];
        // a is negative because screen y grows downward, so mini maps to the bottom and maxi to
        // the top.
        v.a = (LimiteCourbe.top - LimiteCourbe.bottom) / (v.maxi - v.mini);
        v.b = LimiteCourbe.bottom - v.mini * v.a;
    }

    // All scales are set before any point is drawn; channels above derniere() are not shown.
    for (int i = 0; i < nbrePoints(); ++i)
        for (int j = 1; j <= derniere(); ++j)
            TraceCroix(j, x.valeur[size_t(i)], voie[size_t(j)].valeur[size_t(i)], x.incertitude[size_t(i)],
                       voie[size_t(j)].incertitude[size_t(i)]);

    // The full redraw wiped any cursor, so the positions are reset to -1 and AfficheCurseur then
    // skips its erasing pass.
    for (int j = 0; j <= derniere(); ++j)
        voie[size_t(j)].posCurseur = -1;
}

std::vector<TTraitAbscisse> Tgraphe::TraitsAbscisse() const
{
    std::vector<TTraitAbscisse> traits;
    const Tvoie &x = voie[VoieAbscisse];
    if (x.AxeLog) {
        const double l1 = std::log10(x.mini);
        const double l2 = std::log10(x.maxi);
        if (!std::isfinite(l1) || !std::isfinite(l2))
            return traits;
        const bool mineures = std::log10(x.maxi / x.mini) <= 4;
        // Decades are rounded to the nearest, so a decade line can fall outside mini..maxi;
        // DrawAxis skips those outside the plot.
        const int k1 = int(std::nearbyint(l1));
        const int k2 = int(std::nearbyint(l2));
        for (int k = k1; k <= k2; ++k) {
            const double dix = std::pow(10.0, k);
            traits.push_back({x.GrandeurToEcran(dix), false, FormatPrefixed(dix, x.Unite)});
            if (mineures)
                for (int m = 2; m <= 9; ++m)
                    traits.push_back({x.GrandeurToEcran(m * dix), true, QString()});
        }
    } else {
        for (int i = 1; i <= 4; ++i) {
            // On a linear axis, four labelled dotted lines are placed at fifths of maxi, counted
            // from zero rather than from mini: maxi 50 gives 10, 20, 30 and 40.
            const double v = i * x.maxi / 5;
            traits.push_back({x.GrandeurToEcran(v), true, FormatPrefixed(v, x.Unite)});
        }
    }
    return traits;
}

void Tgraphe::DrawAxis()
{
    if (!Canvas)
        return;
    QPainter &p = *Canvas;
    const TRectangle &r = LimiteCourbe;
    const QPen pointille = stylo(CouleurGrille, 1, Qt::DotLine);
    const QPen plein = stylo(CouleurGrille, 1);
    const QFontMetrics fm(p.font(), p.device());
    const int ascent = fm.ascent();
    const int h = fm.height();

    p.setPen(pointille);
    for (int i = 0; i <= 10; ++i) {
        // This draws eleven lines that split the height into ten equal bands.
        const int y = r.top + (i * (r.bottom - r.top)) / 10;
        LineG(r.left, y, r.right, y);
    }
    // Lines beyond the ends of the axis are not drawn (they would fall outside the plot).
    // Each label starts at its line, moved left where it would pass the right edge; a label
    // that would then run into the one before it is left out.
    int finPrecedent = r.left - h;
    for (const TTraitAbscisse &t : TraitsAbscisse()) {
        if (t.x < r.left || t.x > r.right)
            continue;
        p.setPen(t.pointille ? pointille : plein);
        LineG(t.x, r.top, t.x, r.bottom);
        if (t.texte.isEmpty())
            continue;
        const int largeur = fm.horizontalAdvance(t.texte);
        // For example, a 60-pixel label whose line is at right - 20 is drawn starting at right -
        // 60, and it never starts left of the plot.
        const int x = std::max(std::min(t.x, r.right - largeur), r.left);
        // A label must begin at least one space's width after the end of the previous one.
        if (x < finPrecedent + fm.horizontalAdvance(QLatin1Char(' ')))
            continue;
        p.setPen(plein);
        p.drawText(x, r.bottom + 2 + ascent, t.texte);
        finPrecedent = x + largeur;
    }
    // The name of the abscissa on the second text line, ending at the right edge.
    p.setPen(plein);
    const QString &nom = voie[VoieAbscisse].Nom;
    // The name goes on the baseline of the second text line, capped so that its descent stays
    // inside the two text lines DrawG reserved.
    const int basNom = std::min(r.bottom + 2 + h + ascent, r.bottom + 2 * hauteurTexte - fm.descent());
    // The name ends one pixel before the right edge; a name too wide for the plot starts at the
    // left edge instead.
    p.drawText(std::max(r.right - fm.horizontalAdvance(nom) - 1, r.left), basNom, nom);
}

void Tgraphe::TraceCroix(indiceVoieMult j, double x, double y, double dx, double dy)
{
    // NaN coordinates draw nothing, while NaN uncertainties are treated as zero.
    if (!Canvas || j < 0 || j >= NbreVoiesMult || std::isnan(x) || std::isnan(y))
        return;
    if (std::isnan(dx))
        dx = 0;
    if (std::isnan(dy))
        dy = 0;
    // The uncertainties are scaled by 2.58, so dx = 0.1 makes the box span x - 0.258 to x + 0.258.
    dx *= 2.58;
    dy *= 2.58;
    const Tvoie &vx = voie[VoieAbscisse];
    const Tvoie &vy = voie[size_t(j)];
    const int64_t x1 = vx.GrandeurToEcran(x - dx), x2 = vx.GrandeurToEcran(x + dx);
    const int64_t y1 = vy.GrandeurToEcran(y - dy), y2 = vy.GrandeurToEcran(y + dy);
    // The half-width is at least 1 and the half-height at least dimPoint, so a point with no
    // uncertainty still shows. The height uses y1 - y2 because screen y shrinks as the value
    // grows.
    const int64_t w = std::max<int64_t>((x2 - x1) / 2, 1);
    const int64_t cx = (x1 + x2) / 2;
    const int64_t hh = std::max<int64_t>((y1 - y2) / 2, dimPoint);
    const int64_t cy = (y1 + y2) / 2;
    // The brush alone covers the box, so that in not-xor mode no pixel is painted twice.
    Canvas->setPen(Qt::NoPen);
    Canvas->setBrush(QBrush(CouleurVoie[size_t(j)], Qt::SolidPattern));
    Canvas->drawEllipse(QRect(int(cx - w), int(cy - hh), int(2 * w), int(2 * hh)));
}

void Tgraphe::AffichePointCourant()
{
    if (ErreurLectureGlb || !Canvas)
        return;
    // save and restore keep the not-xor mode, and the pen and brush TraceCroix sets, out of later
    // drawing.
    Canvas->save();
    // In not-xor mode, drawing the same crosses a second time restores the original pixels.
    Canvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    const Tvoie &x = voie[VoieAbscisse];
    for (int j = 1; j <= derniere(); ++j)
        TraceCroix(j, x.valeurCourante, voie[size_t(j)].valeurCourante, x.incertitudeCourante,
                   voie[size_t(j)].incertitudeCourante);
    Canvas->restore();
}

void Tgraphe::croixCurseur(indiceVoieMult j)
{
    const int x = voie[VoieAbscisse].posCurseur;
    const int y = voie[size_t(j)].posCurseur;
    // A negative position means no cursor is drawn for this channel, as after DrawG resets it.
    if (y < 0)
        return;
    // Two arms 3 pixels wide, filled as one shape so that where they cross the pixels are
    // painted once (in not-xor mode a second paint would clear them).
    const qreal bras = 3.0 * dimPoint;
    QPainterPath croix;
    croix.setFillRule(Qt::WindingFill);
    // Each arm spans bras on either side of the centre plus the 1-pixel centre, so dimPoint 2
    // gives arms 13 pixels long. Winding fill makes the overlap part of a single filled area.
    croix.addRect(QRectF(x - bras, y - 1, 2 * bras + 1, 3));
    croix.addRect(QRectF(x - 1, y - bras, 3, 2 * bras + 1));
    Canvas->fillPath(croix, CouleurVoie[size_t(j)]);
}

void Tgraphe::AfficheCurseur()
{
    if (ErreurLectureGlb || !Canvas)
        return;
    Canvas->save();
    Canvas->setRenderHint(QPainter::Antialiasing, false);
    Canvas->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    // The previous cursor is erased by redrawing it at its stored position. This is skipped when
    // the abscissa position is 0 or -1, as after DrawG.
    if (voie[VoieAbscisse].posCurseur > 0)
        for (int j = 1; j <= derniere(); ++j)
            croixCurseur(j);
    Tvoie &x = voie[VoieAbscisse];
    x.posCurseur = x.GrandeurToEcran(x.valeurCourante);
    for (int j = 1; j <= derniere(); ++j) {
        Tvoie &v = voie[size_t(j)];
        v.posCurseur = v.GrandeurToEcran(v.valeurCourante);
        croixCurseur(j);
    }
    Canvas->restore();
}

void Tgraphe::signaleErreur(const QString &texte)
{
    if (PanelErreurLect)
        PanelErreurLect(texte);
}

bool Tgraphe::EnregistrePointCourant()
{
    if (ErreurLectureGlb) {
        signaleErreur(QStringLiteral("Données incorrectes"));
        return false;
    }
    // The stability check applies only to manual recording. Each channel must have moved by at
    // most 1/32 of its range since its previous reading: a range of 0 to 64 allows 2. A NaN
    // reading fails the check.
    if (!acqAutoEnCours)
        for (int j = 0; j <= derniere(); ++j) {
            const Tvoie &v = voie[size_t(j)];
            if (std::isnan(v.valeurCourante) || std::isnan(v.oldValeur)
                || std::fabs(v.valeurCourante - v.oldValeur) > (v.maxi - v.mini) / 32) {
                signaleErreur(QStringLiteral("Données instables (cf Avg)"));
                return false;
            }
        }
    // The table holds NbrePointsMax points; the windows refuse the record action from there on.
    if (NbrePoints < 0 || NbrePoints >= NbrePointsMax)
        return false;
    const size_t n = size_t(NbrePoints);
    // The NaN check runs before anything is written, so a rejected point leaves the tables
    // unchanged.
    for (int j = 0; j <= derniere(); ++j)
        if (std::isnan(voie[size_t(j)].valeurCourante))
            return false;
    for (int j = 0; j <= derniere(); ++j) {
        Tvoie &v = voie[size_t(j)];
        v.valeur[n] = v.valeurCourante;
        v.incertitude[n] = v.incertitudeCourante;
    }
    // The time value is stored as well, without an uncertainty.
    voie[VoieTemps].valeur[n] = voie[VoieTemps].valeurCourante;
    ++NbrePoints;
    // The new point is drawn at once in not-xor mode.
    AffichePointCourant();
    return true;
}

void Tgraphe::tri()
{
    const int n = nbrePoints();
    // Insertion sort, stable: a point moves before another only on a strictly smaller abscissa.
    for (int i = 1; i < n; ++i) {
        // Point i moves left past every larger abscissa. All five channels' values and
        // uncertainties are swapped together, so each index stays one whole point.
        int k = i;
        while (k > 0 && voie[0].valeur[size_t(k)] < voie[0].valeur[size_t(k - 1)]) {
            for (int j = 0; j <= 4; ++j) {
                std::swap(voie[size_t(j)].valeur[size_t(k)], voie[size_t(j)].valeur[size_t(k - 1)]);
                std::swap(voie[size_t(j)].incertitude[size_t(k)], voie[size_t(j)].incertitude[size_t(k - 1)]);
            }
            --k;
        }
    }
    for (int j = 1; j <= 4; ++j) {
        Tvoie &v = voie[size_t(j)];
        // In channels measured in degrees, each angle is shifted by whole turns to lie within 180°
        // of the previous one. For example, 10 followed by 355 becomes 10 followed by -5, which
        // removes 360° jumps between neighbours.
        if (!v.Active || v.Unite != QStringLiteral("\u00B0"))
            continue;
        for (int i = 1; i < n; ++i) {
            double &p = v.valeur[size_t(i)];
            const double tours = std::nearbyint((p - v.valeur[size_t(i - 1)]) / 360);
            // A NaN neighbour makes the turn count NaN, and the value is then left as it is.
            if (std::isfinite(tours))
                p -= 360 * tours;
        }
    }
}

// ---- TgrapheOsc --------------------------------------------------------------

TgrapheOsc::TgrapheOsc() : couleurFond(couleurFenetre())
{
    // Both traces start as TailleVoie zero samples, so the size check in DrawG passes before any
    // data arrives.
    voie[1].assign(TailleVoie, 0);
    voie[2].assign(TailleVoie, 0);
}

void TgrapheOsc::LineG(int x1, int y1, int x2, int y2)
{
    if (Canvas)
        Canvas->drawLine(x1, y1, x2, y2);
}

void TgrapheOsc::GrandeurToEcran(int index, int32_t sample, int &x, int &y) const
{
    // The result is rounded and clamped through arrondiEcran, using the Ax, Bx, Ay and By set by
    // the last DrawG.
    x = arrondiEcran(Ax * index + Bx);
    y = arrondiEcran(Ay * sample + By);
}

void TgrapheOsc::DrawG(const TRectangle &r)
{
    if (!Canvas)
        return;
    QPainter &p = *Canvas;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rectangleAEffacer(p), couleurFond);
    p.setBrush(QBrush(couleurFond, Qt::SolidPattern));
    p.setPen(stylo(CouleurGrille, 1));

    // An envelope needs two samples per slot.
    const int n = std::clamp(NbrePoints, 0, Enveloppe ? TailleVoie / 2 : TailleVoie);
    // For example, a plot 500 pixels wide with 1000 points gives Ax = 0.5. When n is 0, Ax is 0
    // and no trace is drawn.
    Ax = n > 0 ? double(r.right - r.left) / n : 0.0;
    Bx = r.left;

    if (Quadrillage) {
        p.setPen(stylo(CouleurGrille, 1, Qt::DotLine));
        for (int i = 0; i <= 8; ++i) {
            const int y = r.top + (i * (r.bottom - r.top)) / 8;
            LineG(r.left, y, r.right, y);
        }
        for (int i = 0; i <= 10; ++i) {
            const int x = r.left + (i * (r.right - r.left)) / 10;
            LineG(x, r.top, x, r.bottom);
        }
        p.setPen(stylo(CouleurGrille, 1));
    }

    if (MaxY != MinY) {
        // Ay is negative, so MinY lands at the bottom and MaxY at the top; the difference is
        // computed in double.
        Ay = double(r.top - r.bottom) / (double(MaxY) - double(MinY));
        By = r.bottom - MinY * Ay;
    } else {   // no range: the samples lie on the middle line
        Ay = 0;
        By = (r.top + r.bottom) / 2;
    }

    for (int e = 1; e <= 2; ++e) {
        const std::vector<int32_t> &v = voie[size_t(e)];
        // A trace is skipped when it is hidden or when it holds fewer samples than n (or 2n with
        // an envelope).
        if (n == 0 || !Affichee[size_t(e)] || v.size() < size_t(Enveloppe ? 2 * n : n))
            continue;
        p.setPen(stylo(CouleurVoieOsc[size_t(e)], 1));
        if (!Enveloppe) {
            QPolygon courbe(n);
            for (int i = 0; i < n; ++i) {
                int x, y;
                GrandeurToEcran(i, v[size_t(i)], x, y);
                courbe.setPoint(i, x, y);
            }
            p.drawPolyline(courbe);
            continue;
        }
        // The band: each slot from its minimum to its maximum, and both edges joined.
        QPolygon bas(n), haut(n);
        for (int j = 0; j < n; ++j) {
            int x, y1, y2;
            // Slot j uses samples 2j and 2j+1, and a vertical line fills the slot between them.
            GrandeurToEcran(j, v[size_t(2 * j)], x, y1);
            GrandeurToEcran(j, v[size_t(2 * j + 1)], x, y2);
            bas.setPoint(j, x, y1);
            haut.setPoint(j, x, y2);
            LineG(x, y1, x, y2);
        }
        p.drawPolyline(bas);
        p.drawPolyline(haut);
    }

    for (int e = 1; e <= 2; ++e) {
        p.setPen(stylo(CouleurVoieOsc[size_t(e)], 1, Qt::DotLine));
        for (int m = 0; m < 2; ++m) {
            int x, y;
            // A marker value of zero means the marker is unset. Set markers are drawn as dotted
            // lines in the trace's colour across the whole plot.
            if (posX[size_t(e)][size_t(m)] != 0) {
                GrandeurToEcran(posX[size_t(e)][size_t(m)], 0, x, y);
                LineG(x, r.top, x, r.bottom);
            }
            if (posY[size_t(e)][size_t(m)] != 0) {
                GrandeurToEcran(0, posY[size_t(e)][size_t(m)], x, y);
                LineG(r.left, y, r.right, y);
            }
        }
    }
}
