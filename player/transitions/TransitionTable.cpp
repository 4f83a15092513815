/*
 * Looks transitions up by id in one constant table and owns the process-wide state their builders
 * share: a random generator, precomputed cell permutations and per-id slots for a region and a
 * piece list. A lookup goes from id through a map to a row, because the rows are grouped by family
 * rather than sorted by id; an unusable id ends at the row of id 0. InitTransitionOrders has to
 * run before CellOrder can return an order. The shuffles draw from the same generator as the other
 * random numbers, so the sequence of calls decides the result.
 */
#include "player/transitions/TransitionTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "player/transitions/TransitionBuilders.h"

namespace {

// Rows in table order; the names are GBK texts (shown here in the comments).
// Ids 0-9 and 18-21 keep their row index; the others sit where their family
// is listed.
const TransitionROW kRows[kTransitionRows] = {
    {0, TRK_NONE, nullptr, nullptr, nullptr, "\xD6\xB1\xBD\xD3\xCF\xD4\xCA\xBE", "\xD6\xB1\xBD\xD3\xCF\xFB\xCA\xA7"},  // 0 直接显示 / 直接消失
    {1, TRK_REGION, &Region<WholeRegion, 1>, nullptr, nullptr, "\xBE\xD8\xD0\xCE\xCF\xD4\xCA\xBE", "\xBE\xD8\xD0\xCE\xCF\xFB\xCA\xA7"},  // 1 矩形显示 / 矩形消失
    {2, TRK_REGION, &Region<WipeRegion, 2>, nullptr, nullptr, "\xD7\xF3\xB5\xBD\xD3\xD2\xC0\xAD\xBF\xAA(1)", "\xD3\xD2\xB5\xBD\xD7\xF3\xCA\xD5\xBB\xD8(1)"},  // 2 左到右拉开(1) / 右到左收回(1)
    {3, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SqueezePieces, 3>, "\xD7\xF3\xB5\xBD\xD3\xD2\xC0\xAD\xBF\xAA(2)", "\xD3\xD2\xB5\xBD\xD7\xF3\xCA\xD5\xBB\xD8(2)"},  // 3 左到右拉开(2) / 右到左收回(2)
    {4, TRK_REGION, &Region<WipeRegion, 4>, nullptr, nullptr, "\xD3\xD2\xB5\xBD\xD7\xF3\xC0\xAD\xBF\xAA(1)", "\xD7\xF3\xB5\xBD\xD3\xD2\xCA\xD5\xBB\xD8(1)"},  // 4 右到左拉开(1) / 左到右收回(1)
    {5, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SqueezePieces, 5>, "\xD3\xD2\xB5\xBD\xD7\xF3\xC0\xAD\xBF\xAA(2)", "\xD7\xF3\xB5\xBD\xD3\xD2\xCA\xD5\xBB\xD8(2)"},  // 5 右到左拉开(2) / 左到右收回(2)
    {6, TRK_REGION, &Region<WipeRegion, 6>, nullptr, nullptr, "\xC9\xCF\xB5\xBD\xCF\xC2\xC0\xAD\xBF\xAA(1)", "\xCF\xC2\xB5\xBD\xC9\xCF\xCA\xD5\xBB\xD8(1)"},  // 6 上到下拉开(1) / 下到上收回(1)
    {7, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SqueezePieces, 7>, "\xC9\xCF\xB5\xBD\xCF\xC2\xC0\xAD\xBF\xAA(2)", "\xCF\xC2\xB5\xBD\xC9\xCF\xCA\xD5\xBB\xD8(2)"},  // 7 上到下拉开(2) / 下到上收回(2)
    {8, TRK_REGION, &Region<WipeRegion, 8>, nullptr, nullptr, "\xCF\xC2\xB5\xBD\xC9\xCF\xC0\xAD\xBF\xAA(1)", "\xC9\xCF\xB5\xBD\xCF\xC2\xCA\xD5\xBB\xD8(1)"},  // 8 下到上拉开(1) / 上到下收回(1)
    {9, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SqueezePieces, 9>, "\xCF\xC2\xB5\xBD\xC9\xCF\xC0\xAD\xBF\xAA(2)", "\xC9\xCF\xB5\xBD\xCF\xC2\xCA\xD5\xBB\xD8(2)"},  // 9 下到上拉开(2) / 上到下收回(2)
    {65, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 65>, "\xD7\xF3\xB5\xBD\xD3\xD2\xC6\xBD\xCD\xC6", "\xD3\xD2\xB5\xBD\xD7\xF3\xC6\xBD\xCD\xC6"},  // 10 左到右平推 / 右到左平推
    {66, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 66>, "\xD3\xD2\xB5\xBD\xD7\xF3\xC6\xBD\xCD\xC6", "\xD7\xF3\xB5\xBD\xD3\xD2\xC6\xBD\xCD\xC6"},  // 11 右到左平推 / 左到右平推
    {67, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 67>, "\xC9\xCF\xB5\xBD\xCF\xC2\xC6\xBD\xCD\xC6", "\xCF\xC2\xB5\xBD\xC9\xCF\xC6\xBD\xCD\xC6"},  // 12 上到下平推 / 下到上平推
    {68, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 68>, "\xCF\xC2\xB5\xBD\xC9\xCF\xC6\xBD\xCD\xC6", "\xC9\xCF\xB5\xBD\xCF\xC2\xC6\xBD\xCD\xC6"},  // 13 下到上平推 / 上到下平推
    {69, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 69>, "\xD7\xF3\xC9\xCF\xB5\xBD\xD3\xD2\xCF\xC2\xC6\xBD\xCD\xC6", "\xD3\xD2\xCF\xC2\xB5\xBD\xD7\xF3\xC9\xCF\xC6\xBD\xCD\xC6"},  // 14 左上到右下平推 / 右下到左上平推
    {70, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 70>, "\xD3\xD2\xCF\xC2\xB5\xBD\xD7\xF3\xC9\xCF\xC6\xBD\xCD\xC6", "\xD7\xF3\xC9\xCF\xB5\xBD\xD3\xD2\xCF\xC2\xC6\xBD\xCD\xC6"},  // 15 右下到左上平推 / 左上到右下平推
    {71, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 71>, "\xD3\xD2\xC9\xCF\xB5\xBD\xD7\xF3\xCF\xC2\xC6\xBD\xCD\xC6", "\xD7\xF3\xCF\xC2\xB5\xBD\xD3\xD2\xC9\xCF\xC6\xBD\xCD\xC6"},  // 16 右上到左下平推 / 左下到右上平推
    {72, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SlidePieces, 72>, "\xD7\xF3\xCF\xC2\xB5\xBD\xD3\xD2\xC9\xCF\xC6\xBD\xCD\xC6", "\xD3\xD2\xC9\xCF\xB5\xBD\xD7\xF3\xCF\xC2\xC6\xBD\xCD\xC6"},  // 17 左下到右上平推 / 右上到左下平推
    {18, TRK_REGION, &Region<WipeRegion, 18>, nullptr, nullptr, "\xD3\xD2\xC9\xCF\xB5\xBD\xD7\xF3\xCF\xC2", "\xD7\xF3\xCF\xC2\xB5\xBD\xD3\xD2\xC9\xCF"},  // 18 右上到左下 / 左下到右上
    {19, TRK_REGION, &Region<WipeRegion, 19>, nullptr, nullptr, "\xD7\xF3\xCF\xC2\xB5\xBD\xD3\xD2\xC9\xCF", "\xD3\xD2\xC9\xCF\xB5\xBD\xD7\xF3\xCF\xC2"},  // 19 左下到右上 / 右上到左下
    {20, TRK_REGION, &Region<WipeRegion, 20>, nullptr, nullptr, "\xD7\xF3\xC9\xCF\xB5\xBD\xD3\xD2\xCF\xC2", "\xD3\xD2\xCF\xC2\xB5\xBD\xD7\xF3\xC9\xCF"},  // 20 左上到右下 / 右下到左上
    {21, TRK_REGION, &Region<WipeRegion, 21>, nullptr, nullptr, "\xD3\xD2\xCF\xC2\xB5\xBD\xD7\xF3\xC9\xCF", "\xD7\xF3\xC9\xCF\xB5\xBD\xD3\xD2\xCF\xC2"},  // 21 右下到左上 / 左上到右下
    {10, TRK_REGION, &Region<WipeRegion, 10>, nullptr, nullptr, "\xB4\xB9\xD6\xB1\xB9\xD8\xB1\xD5", "\xB4\xB9\xD6\xB1\xB4\xF2\xBF\xAA"},  // 22 垂直关闭 / 垂直打开
    {11, TRK_REGION, &Region<WipeRegion, 11>, nullptr, nullptr, "\xB4\xB9\xD6\xB1\xB4\xF2\xBF\xAA", "\xB4\xB9\xD6\xB1\xB9\xD8\xB1\xD5"},  // 23 垂直打开 / 垂直关闭
    {12, TRK_REGION, &Region<WipeRegion, 12>, nullptr, nullptr, "\xCB\xAE\xC6\xBD\xB9\xD8\xB1\xD5", "\xCB\xAE\xC6\xBD\xB4\xF2\xBF\xAA"},  // 24 水平关闭 / 水平打开
    {13, TRK_REGION, &Region<WipeRegion, 13>, nullptr, nullptr, "\xCB\xAE\xC6\xBD\xB4\xF2\xBF\xAA", "\xCB\xAE\xC6\xBD\xB9\xD8\xB1\xD5"},  // 25 水平打开 / 水平关闭
    {14, TRK_REGION, &Region<WipeRegion, 14>, nullptr, nullptr, "\xBE\xD8\xD0\xCE\xCB\xF5\xD0\xA1", "\xBE\xD8\xD0\xCE\xC0\xA9\xB4\xF3"},  // 26 矩形缩小 / 矩形扩大
    {15, TRK_REGION, &Region<WipeRegion, 15>, nullptr, nullptr, "\xBE\xD8\xD0\xCE\xC0\xA9\xB4\xF3", "\xBE\xD8\xD0\xCE\xCB\xF5\xD0\xA1"},  // 27 矩形扩大 / 矩形缩小
    {16, TRK_REGION, &Region<EllipseRegion, 16>, nullptr, nullptr, "\xD4\xB2\xBD\xC7\xBE\xD8\xD0\xCE\xC0\xA9\xB4\xF3", "\xD4\xB2\xBD\xC7\xBE\xD8\xD0\xCE\xCB\xF5\xD0\xA1"},  // 28 圆角矩形扩大 / 圆角矩形缩小
    {17, TRK_PIECES, nullptr, &Cells<BarCells, 17>, nullptr, "\xCA\xAE\xD7\xD6\xBD\xA5\xBF\xAA", "\xCA\xAE\xD7\xD6\xBD\xA5\xB1\xD5"},  // 29 十字渐开 / 十字渐闭
    {22, TRK_REGION, &Region<FanRegion, 22>, nullptr, nullptr, "\xD7\xF3\xC9\xCF\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA", "\xD7\xF3\xC9\xCF\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5"},  // 30 左上扇形渐开 / 左上扇形渐闭
    {73, TRK_REGION, &Region<FanRegion, 73>, nullptr, nullptr, "\xD3\xD2\xC9\xCF\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA", "\xD3\xD2\xC9\xCF\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5"},  // 31 右上扇形渐开 / 右上扇形渐闭
    {74, TRK_REGION, &Region<FanRegion, 74>, nullptr, nullptr, "\xD7\xF3\xCF\xC2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA", "\xD7\xF3\xCF\xC2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5"},  // 32 左下扇形渐开 / 左下扇形渐闭
    {75, TRK_REGION, &Region<FanRegion, 75>, nullptr, nullptr, "\xD3\xD2\xCF\xC2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA", "\xD3\xD2\xCF\xC2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5"},  // 33 右下扇形渐开 / 右下扇形渐闭
    {23, TRK_REGION, &Region<DoubleFanRegion, 23>, nullptr, nullptr, "\xD6\xD0\xD0\xC4\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(1)", "\xD6\xD0\xD0\xC4\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(1)"},  // 34 中心扇形渐开(1) / 中心扇形渐闭(1)
    {76, TRK_REGION, &Region<DoubleFanRegion, 76>, nullptr, nullptr, "\xD6\xD0\xD0\xC4\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(2)", "\xD6\xD0\xD0\xC4\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(2)"},  // 35 中心扇形渐开(2) / 中心扇形渐闭(2)
    {24, TRK_REGION, &Region<SweepRegion, 24>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(1)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(1)"},  // 36 单向扇形渐开(1) / 单向扇形渐闭(1)
    {77, TRK_REGION, &Region<SweepRegion, 77>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(2)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(2)"},  // 37 单向扇形渐开(2) / 单向扇形渐闭(2)
    {81, TRK_REGION, &Region<SweepRegion, 81>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(3)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(3)"},  // 38 单向扇形渐开(3) / 单向扇形渐闭(3)
    {82, TRK_REGION, &Region<SweepRegion, 82>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(4)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(4)"},  // 39 单向扇形渐开(4) / 单向扇形渐闭(4)
    {83, TRK_REGION, &Region<SweepRegion, 83>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(5)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(5)"},  // 40 单向扇形渐开(5) / 单向扇形渐闭(5)
    {84, TRK_REGION, &Region<SweepRegion, 84>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(6)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(6)"},  // 41 单向扇形渐开(6) / 单向扇形渐闭(6)
    {85, TRK_REGION, &Region<SweepRegion, 85>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(7)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(7)"},  // 42 单向扇形渐开(7) / 单向扇形渐闭(7)
    {86, TRK_REGION, &Region<SweepRegion, 86>, nullptr, nullptr, "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xBF\xAA(8)", "\xB5\xA5\xCF\xF2\xC9\xC8\xD0\xCE\xBD\xA5\xB1\xD5(8)"},  // 43 单向扇形渐开(8) / 单向扇形渐闭(8)
    {25, TRK_REGION, &Region<CrackRegion, 25>, nullptr, nullptr, "\xC1\xD1\xBA\xDB\xB9\xD8\xB1\xD5", "\xC1\xD1\xBA\xDB\xB4\xF2\xBF\xAA"},  // 44 裂痕关闭 / 裂痕打开
    {26, TRK_REGION, &Region<SpiralRegion, 26>, nullptr, nullptr, "\xCB\xB3\xCA\xB1\xD5\xEB\xD0\xFD\xD7\xAA\xBD\xA5\xBF\xAA", "\xCB\xB3\xCA\xB1\xD5\xEB\xD0\xFD\xD7\xAA\xBD\xA5\xB1\xD5"},  // 45 顺时针旋转渐开 / 顺时针旋转渐闭
    {78, TRK_REGION, &Region<SpiralRegion, 78>, nullptr, nullptr, "\xC4\xE6\xCA\xB1\xD5\xEB\xD0\xFD\xD7\xAA\xBD\xA5\xBF\xAA", "\xC4\xE6\xCA\xB1\xD5\xEB\xD0\xFD\xD7\xAA\xBD\xA5\xB1\xD5"},  // 46 逆时针旋转渐开 / 逆时针旋转渐闭
    {27, TRK_REGION, &Region<WindmillRegion, 27>, nullptr, nullptr, "\xB7\xE7\xB3\xB5\xD0\xCE\xBD\xA5\xBF\xAA(1)", "\xB7\xE7\xB3\xB5\xD0\xCE\xBD\xA5\xB1\xD5(1)"},  // 47 风车形渐开(1) / 风车形渐闭(1)
    {79, TRK_REGION, &Region<WindmillRegion, 79>, nullptr, nullptr, "\xB7\xE7\xB3\xB5\xD0\xCE\xBD\xA5\xBF\xAA(2)", "\xB7\xE7\xB3\xB5\xD0\xCE\xBD\xA5\xB1\xD5(2)"},  // 48 风车形渐开(2) / 风车形渐闭(2)
    {28, TRK_REGION, &Region<BladesRegion, 28>, nullptr, nullptr, "\xB6\xE0\xBD\xC7\xD0\xFD\xD7\xAA\xBD\xA5\xBF\xAA(1)", "\xB6\xE0\xBD\xC7\xD0\xFD\xD7\xAA\xBD\xA5\xB1\xD5(1)"},  // 49 多角旋转渐开(1) / 多角旋转渐闭(1)
    {80, TRK_REGION, &Region<BladesRegion, 80>, nullptr, nullptr, "\xB6\xE0\xBD\xC7\xD0\xFD\xD7\xAA\xBD\xA5\xBF\xAA(2)", "\xB6\xE0\xBD\xC7\xD0\xFD\xD7\xAA\xBD\xA5\xB1\xD5(2)"},  // 50 多角旋转渐开(2) / 多角旋转渐闭(2)
    {29, TRK_PIECES, nullptr, &Cells<RowCells, 29>, nullptr, "\xD6\xF0\xD0\xD0\xCF\xD4\xCA\xBE", "\xD6\xF0\xD0\xD0\xCF\xFB\xCA\xA7"},  // 51 逐行显示 / 逐行消失
    {30, TRK_PIECES, nullptr, &Cells<ColumnCells, 30>, nullptr, "\xD6\xF0\xC1\xD0\xCF\xD4\xCA\xBE", "\xD6\xF0\xC1\xD0\xCF\xFB\xCA\xA7"},  // 52 逐列显示 / 逐列消失
    {31, TRK_PIECES, nullptr, &Cells<BlindCells, 31>, nullptr, "\xD7\xDD\xCF\xF2\xB0\xD9\xD2\xB6\xB4\xB0", "\xD7\xDD\xCF\xF2\xB0\xD9\xD2\xB6\xB4\xB0"},  // 53 纵向百叶窗 / 纵向百叶窗
    {32, TRK_PIECES, nullptr, &Cells<BlindCells, 32>, nullptr, "\xBA\xE1\xCF\xF2\xB0\xD9\xD2\xB6\xB4\xB0", "\xBA\xE1\xCF\xF2\xB0\xD9\xD2\xB6\xB4\xB0"},  // 54 横向百叶窗 / 横向百叶窗
    {33, TRK_PIECES, nullptr, &Cells<BrickCells, 33>, nullptr, "\xB8\xF1\xD7\xB4\xCF\xD4\xCA\xBE", "\xB8\xF1\xD7\xB4\xCF\xFB\xCA\xA7"},  // 55 格状显示 / 格状消失
    {34, TRK_PIECES, nullptr, &Cells<RandomCells, 34>, nullptr, "\xCB\xE6\xBB\xFA\xB8\xF1\xD7\xB4\xCF\xD4\xCA\xBE", "\xCB\xE6\xBB\xFA\xB8\xF1\xD7\xB4\xCF\xFB\xCA\xA7"},  // 56 随机格状显示 / 随机格状消失
    {35, TRK_PIECES, nullptr, &Cells<StripCells, 35>, nullptr, "\xBA\xE1\xCF\xF2\xBD\xBB\xB2\xE6", "\xBA\xE1\xCF\xF2\xBD\xBB\xB2\xE6"},  // 57 横向交叉 / 横向交叉
    {36, TRK_PIECES, nullptr, &Cells<StripCells, 36>, nullptr, "\xD7\xDD\xCF\xF2\xBD\xBB\xB2\xE6", "\xD7\xDD\xCF\xF2\xBD\xBB\xB2\xE6"},  // 58 纵向交叉 / 纵向交叉
    {37, TRK_PIECES, nullptr, &Cells<CometCells, 37>, nullptr, "\xE5\xE7\xCE\xB2\xD7\xF3\xB5\xBD\xD3\xD2", "\xE5\xE7\xCE\xB2\xD3\xD2\xB5\xBD\xD7\xF3"},  // 59 彗尾左到右 / 彗尾右到左
    {38, TRK_PIECES, nullptr, &Cells<CometCells, 38>, nullptr, "\xE5\xE7\xCE\xB2\xD3\xD2\xB5\xBD\xD7\xF3", "\xE5\xE7\xCE\xB2\xD7\xF3\xB5\xBD\xD3\xD2"},  // 60 彗尾右到左 / 彗尾左到右
    {39, TRK_PIECES, nullptr, &Cells<CometCells, 39>, nullptr, "\xE5\xE7\xCE\xB2\xC9\xCF\xB5\xBD\xCF\xC2", "\xE5\xE7\xCE\xB2\xCF\xC2\xB5\xBD\xC9\xCF"},  // 61 彗尾上到下 / 彗尾下到上
    {40, TRK_PIECES, nullptr, &Cells<CometCells, 40>, nullptr, "\xE5\xE7\xCE\xB2\xCF\xC2\xB5\xBD\xC9\xCF", "\xE5\xE7\xCE\xB2\xC9\xCF\xB5\xBD\xCF\xC2"},  // 62 彗尾下到上 / 彗尾上到下
    {41, TRK_PIECES, nullptr, &Cells<DiagonalCells, 41>, nullptr, "\xE5\xE7\xCE\xB2\xD7\xF3\xC9\xCF\xB5\xBD\xD3\xD2\xCF\xC2", "\xE5\xE7\xCE\xB2\xD3\xD2\xCF\xC2\xB5\xBD\xD7\xF3\xC9\xCF"},  // 63 彗尾左上到右下 / 彗尾右下到左上
    {42, TRK_PIECES, nullptr, &Cells<DiagonalCells, 42>, nullptr, "\xE5\xE7\xCE\xB2\xD3\xD2\xCF\xC2\xB5\xBD\xD7\xF3\xC9\xCF", "\xE5\xE7\xCE\xB2\xD7\xF3\xC9\xCF\xB5\xBD\xD3\xD2\xCF\xC2"},  // 64 彗尾右下到左上 / 彗尾左上到右下
    {43, TRK_PIECES, nullptr, &Cells<DiagonalCells, 43>, nullptr, "\xE5\xE7\xCE\xB2\xD7\xF3\xCF\xC2\xB5\xBD\xD3\xD2\xC9\xCF", "\xE5\xE7\xCE\xB2\xD3\xD2\xC9\xCF\xB5\xBD\xD7\xF3\xCF\xC2"},  // 65 彗尾左下到右上 / 彗尾右上到左下
    {44, TRK_PIECES, nullptr, &Cells<DiagonalCells, 44>, nullptr, "\xE5\xE7\xCE\xB2\xD3\xD2\xC9\xCF\xB5\xBD\xD7\xF3\xCF\xC2", "\xE5\xE7\xCE\xB2\xD7\xF3\xCF\xC2\xB5\xBD\xD3\xD2\xC9\xCF"},  // 66 彗尾右上到左下 / 彗尾左下到右上
    {45, TRK_REGION, &Region<StarRegion, 45>, nullptr, nullptr, "\xCE\xE5\xBD\xC7\xD0\xC7\xCF\xD4\xCA\xBE", "\xCE\xE5\xBD\xC7\xD0\xC7\xCF\xFB\xCA\xA7"},  // 67 五角星显示 / 五角星消失
    {46, TRK_REGION, &Region<CrossRegion, 46>, nullptr, nullptr, "\xB2\xE6\xD0\xCE\xCF\xD4\xCA\xBE", "\xB2\xE6\xD0\xCE\xCF\xFB\xCA\xA7"},  // 68 叉形显示 / 叉形消失
    {47, TRK_REGION, &Region<DiamondRegion, 47>, nullptr, nullptr, "\xC1\xE2\xD0\xCE\xCF\xD4\xCA\xBE(1)", "\xC1\xE2\xD0\xCE\xCF\xFB\xCA\xA7(1)"},  // 69 菱形显示(1) / 菱形消失(1)
    {48, TRK_REGION, &Region<DiamondsRegion, 48>, nullptr, nullptr, "\xC1\xE2\xD0\xCE\xCF\xD4\xCA\xBE(2)", "\xC1\xE2\xD0\xCE\xCF\xFB\xCA\xA7(2)"},  // 70 菱形显示(2) / 菱形消失(2)
    {49, TRK_REGION, &Region<ArchRegion, 49>, nullptr, nullptr, "\xBF\xAA\xC4\xBB(1)", "\xB1\xD5\xC4\xBB(1)"},  // 71 开幕(1) / 闭幕(1)
    {50, TRK_REGION, &Region<PeakRegion, 50>, nullptr, nullptr, "\xBF\xAA\xC4\xBB(2)", "\xB1\xD5\xC4\xBB(2)"},  // 72 开幕(2) / 闭幕(2)
    {51, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<ZoomPieces, 51>, "\xD3\xC9\xD4\xB6\xBC\xB0\xBD\xFC", "\xD3\xC9\xBD\xFC\xBC\xB0\xD4\xB6"},  // 73 由远及近 / 由近及远
    {52, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<CornerCopyPieces, 52>, "\xCB\xC4\xBD\xC7\xC6\xB4\xBD\xD3(1)", "\xCB\xC4\xBD\xC7\xB7\xD6\xC0\xEB(1)"},  // 74 四角拼接(1) / 四角分离(1)
    {53, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<QuarterPieces, 53>, "\xCB\xC4\xBD\xC7\xC6\xB4\xBD\xD3(2)", "\xCB\xC4\xBD\xC7\xB7\xD6\xC0\xEB(2)"},  // 75 四角拼接(2) / 四角分离(2)
    {54, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<DoorPieces, 54>, "\xD7\xF3\xD3\xD2\xB9\xD8\xC3\xC5", "\xD7\xF3\xD3\xD2\xBF\xAA\xC3\xC5"},  // 76 左右关门 / 左右开门
    {55, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<PageTurnPieces, 55>, "\xD7\xF3\xD6\xC1\xD3\xD2\xB7\xAD\xD2\xB3", "\xD3\xD2\xD6\xC1\xD7\xF3\xB7\xAD\xD2\xB3"},  // 77 左至右翻页 / 右至左翻页
    {56, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<PageTurnPieces, 56>, "\xC9\xCF\xD6\xC1\xCF\xC2\xB7\xAD\xD2\xB3", "\xCF\xC2\xD6\xC1\xC9\xCF\xB7\xAD\xD2\xB3"},  // 78 上至下翻页 / 下至上翻页
    {57, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<CornerTurnPieces, 57>, "\xD7\xF3\xC9\xCF\xD6\xC1\xD3\xD2\xCF\xC2\xB7\xAD\xD2\xB3", "\xD3\xD2\xCF\xC2\xD6\xC1\xD7\xF3\xC9\xCF\xB7\xAD\xD2\xB3"},  // 79 左上至右下翻页 / 右下至左上翻页
    {58, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SpiralBlockPieces, 58>, "\xB6\xE0\xBF\xE9\xD0\xFD\xD7\xAA\xBD\xA5\xBF\xAA", "\xB6\xE0\xBF\xE9\xD0\xFD\xD7\xAA\xBD\xA5\xB1\xD5"},  // 80 多块旋转渐开 / 多块旋转渐闭
    {59, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<SweepBlockPieces, 59>, "\xB7\xD6\xBF\xE9\xD0\xFD\xD7\xAA\xBD\xA5\xBF\xAA", "\xB7\xD6\xBF\xE9\xD0\xFD\xD7\xAA\xBD\xA5\xB1\xD5"},  // 81 分块旋转渐开 / 分块旋转渐闭
    {60, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<FlyingBlockPieces, 60>, "\xB7\xD6\xBF\xE9\xCB\xB3\xD0\xF2\xB3\xF6\xCF\xD6", "\xB7\xD6\xBF\xE9\xCB\xB3\xD0\xF2\xCF\xFB\xCA\xA7"},  // 82 分块顺序出现 / 分块顺序消失
    {61, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<ShakePieces, 61>, "\xD5\xF1\xB6\xAF", "\xD5\xF1\xB6\xAF"},  // 83 振动 / 振动
    {62, TRK_REGION, &Region<GlassRegion, 62>, nullptr, nullptr, "\xB2\xC1\xB2\xA3\xC1\xA7(1)", "\xB2\xC1\xB2\xA3\xC1\xA7(1)"},  // 84 擦玻璃(1) / 擦玻璃(1)
    {63, TRK_REGION, &Region<GlassRegion, 63>, nullptr, nullptr, "\xB2\xC1\xB2\xA3\xC1\xA7(2)", "\xB2\xC1\xB2\xA3\xC1\xA7(2)"},  // 85 擦玻璃(2) / 擦玻璃(2)
    {64, TRK_PIECE_LIST, nullptr, nullptr, &Pieces<CardPieces, 64>, "\xB7\xAD\xC5\xC6", "\xB7\xAD\xC5\xC6"},  // 86 翻牌 / 翻牌
    {87, TRK_END, nullptr, nullptr, nullptr, nullptr, nullptr},  // 87  / 
};

}  // namespace

// The header's extern declaration gives this const array external linkage, which it would not have
// by default. CellOrder searches it by value and uses the position found as index into the stored
// orders, so the sizes must stay distinct. The largest, 60, gives 3600 cells, which fits the
// 16-bit cell numbers.
const int kGridSizeTable[kGridSizes] = {6, 10, 15, 20, 25, 30, 35, 40, 50, 60};

namespace {

// Indexed like kGridSizeTable: parameter 3 stands for 20 cells a side, 8 columns or a divisor of
// 6.
constexpr int kColumnTable[kGridSizes] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
constexpr int kTurnDivisorTable[kGridSizes] = {2, 3, 4, 6, 8, 10, 13, 15, 18, 20};

constexpr std::uint32_t kDefaultSeed = 0x5EED1234u;

// Holds a parameter to 0-9 so that the tables can be indexed without further checks: -1 becomes 0
// and 12 becomes 9.
int ParameterIndex(int parameter) { return std::clamp(parameter, 0, kGridSizes - 1); }

// The process-wide set-up of the transitions: the id map (filled before
// anything plays), the cell orders of the ten grid sizes, the seed of the
// generator behind them and the region and piece-list slots by id.
class DispModeINIT {
 public:
  DispModeINIT() {
    std::fill(std::begin(map), std::end(map), -1);
    // Inverts the table: id 65 stands in row 10, so map[65] becomes 10, while id 10 leads to row
    // 22. Ids must stay unique and below kTransitionRows; a repeated id would hide its earlier
    // row, and a larger one would write past the array.
    for (int row = 0; row < kTransitionRows; ++row) map[kRows[row].id] = row;
  }

  int map[kTransitionRows];
  // Indexed by ORDER_ kind, then by position in kGridSizeTable. A vector is empty until
  // InitTransitionOrders fills it.
  std::vector<std::uint16_t> orders[3][kGridSizes];
  // The fixed start makes the random sequence the same in each run until SeedTransitionRand
  // changes it.
  std::uint32_t seed = kDefaultSeed;
  // Null marks an empty slot; a handle left here belongs to the slot.
  HRGN regions[kTransitionRows] = {};
  PieceLIST* pieceLists[kTransitionRows] = {};
};

// Constructed on the first call, so static initialisation code in another source file can already
// use it.
DispModeINIT& Init() {
  static DispModeINIT init;
  return init;
}

}  // namespace

const TransitionROW* TransitionTable() { return kRows; }

// The range test comes first because the id is the array index. Id 87 passes and yields the end
// row, which TransitionRowOf filters out itself.
int TransitionRowIndex(int id) { return id >= 0 && id < kTransitionRows ? Init().map[id] : -1; }

const TransitionROW& TransitionRowOf(int id) {
  // The bound is 86 rather than 87, so the end row with its null builders and names is not handed
  // out. Ids such as -1, 87 or 500 get the row of id 0.
  int row = id >= 0 && id <= kLastTransitionId ? TransitionRowIndex(id) : -1;
  return kRows[row >= 0 ? row : TransitionRowIndex(0)];
}

int TransitionKindOf(int id) { return static_cast<int>(TransitionRowOf(id).kind & 0xFF); }

// Returns a reference so that a builder can store into the slot itself. Out-of-range ids share the
// outermost slots: -5 uses slot 0 and 200 uses slot 87. Storing a new handle does not delete the
// old one; whoever replaces it has to do that.
HRGN& TransitionRegionSlot(int id) { return Init().regions[std::clamp(id, 0, kTransitionRows - 1)]; }

// A list stored here is released by FreeTransitionSlots, so the code that stored it must not free
// it while the slot still points to it.
PieceLIST*& TransitionPieceListSlot(int id) { return Init().pieceLists[std::clamp(id, 0, kTransitionRows - 1)]; }

namespace {

// Releases what the slots own and leaves them null, so that a second run does not delete a handle
// twice. The loops run over references; with copies the slots would keep stale pointers.
void FreeTransitionSlots() {
  for (HRGN& region : Init().regions) {
    if (region) DeleteObject(region);
    region = nullptr;
  }
  for (PieceLIST*& list : Init().pieceLists) {
    FreePieceList(list);
    list = nullptr;
  }
}

}  // namespace

// Parameters outside 0-9 use the nearest entry: 15 gives a side of 60 cells, -2 a side of 6.
int GridSizeOf(int parameter) { return kGridSizeTable[ParameterIndex(parameter)]; }
int ColumnCountOf(int parameter) { return kColumnTable[ParameterIndex(parameter)]; }
int TurnDivisorOf(int parameter) { return kTurnDivisorTable[ParameterIndex(parameter)]; }

// Advances the shared seed by one linear congruential step and returns 15 of its bits. The
// arithmetic wraps modulo 2^32, which is well defined for unsigned values. From seed 0 the step
// gives 1013904223 and the result is 15470.
int TransitionRand() {
  std::uint32_t& s = Init().seed;
  s = s * 1664525u + 1013904223u;
  // Bits 16 to 30 are taken because the low bits of a generator with a power-of-two modulus repeat
  // after short periods.
  return static_cast<int>((s >> 16) & 0x7FFF);
}

void SeedTransitionRand(std::uint32_t seed) { Init().seed = seed; }

// Squares one draw to push it towards 0, then draws again below the result. With a = 10, a first
// draw of 7 gives 49 / 10 = 4 and a result of 0 to 3, while first draws of 0 to 3 give 0 at once.
// For a of 3 or less the result is 0 in every case. A call uses up none, one or two random
// numbers.
int BiasedRandom(int a) {
  if (a <= 0) return 0;
  std::int64_t r = TransitionRand() % a;
  r = r * r / a;
  return r ? static_cast<int>(TransitionRand() % r) : 0;
}

int DiagonalLength(int j, int s) {
  int d = static_cast<int>(std::sqrt(8.0 * j + 1.0) * 0.5);
  return d < s ? d + 1 : 2 * s - d + 1;
}

// Walks the diagonals to the one holding g, then steps along it from its upper right end down to
// the left. For s = 3 the lengths are 1, 2, 3, 2, 1: cell 4 is the second of diagonal 2 and lies
// at (1, 1), cell 7 the second of diagonal 3 at (1, 2). g has to be in 0 to s * s - 1; s * s
// itself would give (s - 1, s), below the grid.
POINT DiagonalCell(int g, int s) {
  // The first s diagonals hold 1, 2, ..., s cells; the later ones s - 1
  // down to 1.
  int d = 0, first = 0;
  for (; d < 2 * s - 1; ++d) {
    int length = d < s ? d + 1 : 2 * s - 1 - d;
    if (g < first + length) break;
    first += length;
  }
  int o = g - first;
  if (d < s) return POINT{d - o, o};
  // From diagonal s on, the start lies in the right-hand column at y = d - s + 1 instead of in the
  // top row.
  return POINT{s - 1 - o, d - s + 1 + o};
}

namespace {

// Starting point of the shuffles: position i holds cell i. With 16-bit numbers, count may not
// exceed 65536.
std::vector<std::uint16_t> Identity(int count) {
  std::vector<std::uint16_t> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) v[static_cast<size_t>(i)] = static_cast<std::uint16_t>(i);
  return v;
}

// Swaps each position but the last with a random later one. As a position is not swapped with
// itself, the result is a single cycle through the grid: it holds each cell number once, and no
// cell stays at the position of its own number.
std::vector<std::uint16_t> RandomOrder(int s) {
  int total = s * s;
  std::vector<std::uint16_t> v = Identity(total);
  for (int a = 0; a <= total - 2; ++a) {
    int span = total - a - 1;
    int k = span ? TransitionRand() % span : 0;
    std::swap(v[static_cast<size_t>(a)], v[static_cast<size_t>(a + 1 + k)]);
  }
  return v;
}

// Shuffles a grid numbered row by row, bringing some cells forward from rows further down.
// Position j swaps with a cell d rows ahead, where d is biased towards 0. For s = 15 the limit
// passed is at most 5 and d reaches 2; for s = 6 and s = 10 the limits of 2 and 3 make d 0, so
// those grids are shuffled within their rows.
std::vector<std::uint16_t> CometOrder(int s) {
  int total = s * s;
  std::vector<std::uint16_t> v = Identity(total);
  for (int j = 0; j <= total - 2; ++j) {
    int b = j % s, c = j / s;
    // BiasedRandom returns less than a positive argument, so the bound s - c keeps row c + d
    // inside the grid.
    int d = BiasedRandom(std::min(s - c, s / 3));
    // A jump to a later row may land in any column. Within its own row the column is picked from b
    // to s - 1, so positions already settled are left alone; a cell may be swapped with itself
    // here.
    if (d) {
      b = TransitionRand() % s;
    } else if (b < s) {
      b += TransitionRand() % (s - b);
    }
    std::swap(v[static_cast<size_t>(j)], v[static_cast<size_t>(b + s * (c + d))]);
  }
  return v;
}

// Swaps each position but the last with one behind it, at a distance biased towards 1. With a step
// of 0 throughout, 0 1 2 3 would become 1 2 3 0, the displaced cell moving on with each swap.
std::vector<std::uint16_t> DiagonalOrder(int s) {
  int total = s * s;
  std::vector<std::uint16_t> v = Identity(total);
  for (int j = 0; j <= total - 2; ++j) {
    int k = DiagonalLength(j, s);
    // The first bound keeps j + 1 + step inside the vector: at j = total - 2 the argument is at
    // most 1 and the step 0.
    int step = BiasedRandom(std::min(total - j - 1, 4 * k));
    std::swap(v[static_cast<size_t>(j)], v[static_cast<size_t>(j + 1 + step)]);
  }
  return v;
}

}  // namespace

// The pointer leads into vectors that InitTransitionOrders and FreeTransitionOrders replace or
// release, so it has to be fetched again after either call. The size is matched by value: 25 is
// found at index 4, 26 gives null.
const std::uint16_t* CellOrder(int kind, int s) {
  if (kind < 0 || kind > 2) return nullptr;
  for (int i = 0; i < kGridSizes; ++i) {
    if (kGridSizeTable[i] != s) continue;
    const std::vector<std::uint16_t>& v = Init().orders[kind][i];
    // data() of an empty vector need not be null, so an order not yet made is reported explicitly.
    return v.empty() ? nullptr : v.data();
  }
  return nullptr;
}

// A repeated call replaces the earlier orders. The shuffles go on from wherever the generator
// stands, so seed it first if the same orders are needed.
void InitTransitionOrders() {
  DispModeINIT& init = Init();
  for (int i = 0; i < kGridSizes; ++i) {
    int s = kGridSizeTable[i];
    // The three shuffles take their numbers from one generator in turn; changing their sequence
    // changes the orders that follow.
    init.orders[ORDER_RANDOM][i] = RandomOrder(s);
    init.orders[ORDER_COMET][i] = CometOrder(s);
    init.orders[ORDER_DIAGONAL][i] = DiagonalOrder(s);
  }
}

// Afterwards CellOrder returns null until InitTransitionOrders runs again. The seed is left as it
// is.
void FreeTransitionOrders() {
  // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
  // capacity.
  for (auto& kind : Init().orders)
    for (auto& order : kind) std::vector<std::uint16_t>().swap(order);
  ResetRegionCaches();
  ResetPieceCaches();
  FreeTransitionSlots();
}

// Unlike FreeTransitionOrders it keeps the cell orders, so pointers from CellOrder stay valid, and
// they are not shuffled again for the restored seed.
void ResetTransitionCaches() {
  ResetRegionCaches();
  ResetPieceCaches();
  FreeTransitionSlots();
  SeedTransitionRand(kDefaultSeed);
}
