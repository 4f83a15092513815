// Short phrases of everyday sentences over characters of several readings
// whose reading the phrase tells rather than one neighbour (the particle 了
// after a verb, 都 first in a clause or after a person, 觉 after a number,
// 背 before 着, a doubled 好 before a word), with their ordinary neighbours.
// None is a word or phrase of the lists the reading table is built from.
// Readings as the dictionaries of rime-data-luna-pinyin and
// rime-data-pinyin-simp read their words, with the tones of common mainland
// usage (tone digits, 5 the neutral tone).
#pragma once

#include "tests/support/CommonWords.h"

namespace qztest {

inline constexpr WordREADING kEverydayPhraseReadings[] = {
    {u"他得了第一", "ta1 de2 le5 di4 yi1"},
    {u"她得了冠军", "ta1 de2 le5 guan4 jun1"},
    {u"我得了感冒", "wo3 de2 le5 gan3 mao4"},
    {u"你得了几分", "ni3 de2 le5 ji3 fen1"},
    {u"他们获得了胜利", "ta1 men5 huo4 de2 le5 sheng4 li4"},
    {u"我们取得了进步", "wo3 men5 qu3 de2 le5 jin4 bu4"},
    {u"他赢得了比赛", "ta1 ying2 de2 le5 bi3 sai4"},
    {u"他得了奖", "ta1 de2 le5 jiang3"},
    {u"你得了解他", "ni3 dei3 liao3 jie3 ta1"},
    {u"他获得了解放", "ta1 huo4 de2 le5 jie3 fang4"},
    {u"都来了吗", "dou1 lai2 le5 ma5"},
    {u"都来了", "dou1 lai2 le5"},
    {u"都大了", "dou1 da4 le5"},
    {u"我们都会来", "wo3 men5 dou1 hui4 lai2"},
    {u"他们都会去", "ta1 men5 dou1 hui4 qu4"},
    {u"大家都来了", "da4 jia1 dou1 lai2 le5"},
    {u"你们都来吧", "ni3 men5 dou1 lai2 ba5"},
    {u"我也都来过", "wo3 ye3 dou1 lai2 guo4"},
    {u"孩子们都长大了", "hai2 zi5 men5 dou1 zhang3 da4 le5"},
    {u"他都看见了", "ta1 dou1 kan4 jian4 le5"},
    {u"谁都会说", "shei2 dou1 hui4 shuo1"},
    {u"睡了一觉", "shui4 le5 yi1 jiao4"},
    {u"睡一觉吧", "shui4 yi1 jiao4 ba5"},
    {u"一觉醒来", "yi1 jiao4 xing3 lai2"},
    {u"好好睡一觉", "hao3 hao3 shui4 yi1 jiao4"},
    {u"睡个好觉", "shui4 ge4 hao3 jiao4"},
    {u"我想睡个觉", "wo3 xiang3 shui4 ge4 jiao4"},
    {u"睡了两觉", "shui4 le5 liang3 jiao4"},
    {u"我觉得很好", "wo3 jue2 de5 hen3 hao3"},
    {u"他背着书包", "ta1 bei1 zhe5 shu1 bao1"},
    {u"背着孩子", "bei1 zhe5 hai2 zi5"},
    {u"她背着小孩", "ta1 bei1 zhe5 xiao3 hai2"},
    {u"背着行李", "bei1 zhe5 xing2 li5"},
    {u"好好学习", "hao3 hao3 xue2 xi2"},
    {u"好好学吧", "hao3 hao3 xue2 ba5"},
    {u"要好好学", "yao4 hao3 hao3 xue2"},
    {u"好好玩吧", "hao3 hao3 wan2 ba5"},
    {u"天天向上", "tian1 tian1 xiang4 shang4"},
    {u"我们去银行", "wo3 men5 qu4 yin2 hang2"},
    {u"他长得很高", "ta1 zhang3 de5 hen3 gao1"},
    {u"我吃不了了", "wo3 chi1 bu4 liao3 le5"},
    {u"他去不了", "ta1 qu4 bu4 liao3"},
    {u"我明白了", "wo3 ming2 bai5 le5"},
    {u"他睡着了", "ta1 shui4 zhao2 le5"},
    {u"你别着急", "ni3 bie2 zhao2 ji2"},
    {u"我们重新开始", "wo3 men5 chong2 xin1 kai1 shi3"},
    {u"这件事很重要", "zhe4 jian4 shi4 hen3 zhong4 yao4"},
    {u"他还没来", "ta1 hai2 mei2 lai2"},
    {u"还我书", "huan2 wo3 shu1"},
    {u"你还好吗", "ni3 hai2 hao3 ma5"},
    {u"我得走了", "wo3 dei3 zou3 le5"},
    {u"写得很好", "xie3 de5 hen3 hao3"},
    {u"他跑得快", "ta1 pao3 de5 kuai4"},
    {u"慢慢地走", "man4 man4 de5 zou3"},
    {u"我们的老师", "wo3 men5 de5 lao3 shi1"},
    {u"一只小鸟", "yi1 zhi1 xiao3 niao3"},
    {u"这只猫", "zhe4 zhi1 mao1"},
    {u"只有你", "zhi3 you3 ni3"},
    {u"我教你", "wo3 jiao1 ni3"},
    {u"他在教书", "ta1 zai4 jiao1 shu1"},
    {u"音乐很好听", "yin1 yue4 hen3 hao3 ting1"},
    {u"很快乐", "hen3 kuai4 le4"},
    {u"为了你", "wei4 le5 ni3"},
    {u"我们为什么", "wo3 men5 wei4 shen2 me5"},
    {u"他长大了", "ta1 zhang3 da4 le5"},
    {u"这条路很长", "zhe4 tiao2 lu4 hen3 chang2"},
    {u"我们一起数数", "wo3 men5 yi1 qi3 shu3 shu4"},
    {u"差不多了", "cha4 bu4 duo1 le5"},
    {u"请你便宜点", "qing3 ni3 pian2 yi5 dian3"},
};

}  // namespace qztest
