// Common words over the Chinese characters of several readings, with their
// readings as a dictionary gives them (tone digits, 5 the neutral tone):
// content words and the particles 了 地 得 的 着 after them, each character
// in words of its different readings. Written from the dictionary, not from
// the word list the reading table is built from.
#pragma once

#include <string>

#include "text/layout/Phonetics.h"

namespace qztest {

struct WordREADING {
  const char16_t* word;
  const char* readings;
};

inline constexpr WordREADING kCommonWordReadings[] = {
    {u"银行", "yin2 hang2"},     {u"行走", "xing2 zou3"},     {u"行业", "hang2 ye4"},      {u"行人", "xing2 ren2"},
    {u"长大", "zhang3 da4"},     {u"很长", "hen3 chang2"},    {u"校长", "xiao4 zhang3"},   {u"长城", "chang2 cheng2"},
    {u"重新", "chong2 xin1"},    {u"重要", "zhong4 yao4"},    {u"重复", "chong2 fu4"},     {u"重量", "zhong4 liang4"},
    {u"音乐", "yin1 yue4"},      {u"快乐", "kuai4 le4"},      {u"乐器", "yue4 qi4"},       {u"还是", "hai2 shi4"},
    {u"还书", "huan2 shu1"},     {u"归还", "gui1 huan2"},     {u"还有", "hai2 you3"},      {u"得到", "de2 dao4"},
    {u"得分", "de2 fen1"},       {u"觉得", "jue2 de5"},       {u"我得走", "wo3 dei3 zou3"}, {u"他得", "ta1 dei3"},
    {u"跑得快", "pao3 de5 kuai4"}, {u"土地", "tu3 di4"},      {u"地球", "di4 qiu2"},       {u"慢慢地", "man4 man4 de5"},
    {u"好了", "hao3 le5"},       {u"走了", "zou3 le5"},       {u"来了", "lai2 le5"},       {u"了解", "liao3 jie3"},
    {u"了不起", "liao3 bu4 qi3"}, {u"我的", "wo3 de5"},       {u"目的", "mu4 di4"},        {u"的确", "di2 que4"},
    {u"看着", "kan4 zhe5"},      {u"着火", "zhao2 huo3"},     {u"因为", "yin1 wei4"},      {u"认为", "ren4 wei2"},
    {u"成为", "cheng2 wei2"},    {u"为什么", "wei4 shen2 me5"}, {u"和平", "he2 ping2"},    {u"和面", "huo2 mian4"},
    {u"数学", "shu4 xue2"},      {u"数钱", "shu3 qian2"},     {u"数字", "shu4 zi4"},       {u"少数", "shao3 shu4"},
    {u"调查", "diao4 cha2"},     {u"空调", "kong1 tiao2"},    {u"调动", "diao4 dong4"},    {u"传说", "chuan2 shuo1"},
    {u"自传", "zi4 zhuan4"},     {u"传记", "zhuan4 ji4"},     {u"方便", "fang1 bian4"},    {u"便利", "bian4 li4"},
    {u"便宜", "pian2 yi5"},      {u"睡觉", "shui4 jiao4"},    {u"午觉", "wu3 jiao4"},      {u"干净", "gan1 jing4"},
    {u"干部", "gan4 bu4"},       {u"饼干", "bing3 gan1"},     {u"干活", "gan4 huo2"},      {u"干杯", "gan1 bei1"},
    {u"一只", "yi1 zhi1"},       {u"两只", "liang3 zhi1"},    {u"只有", "zhi3 you3"},      {u"只要", "zhi3 yao4"},
    {u"好人", "hao3 ren2"},      {u"爱好", "ai4 hao4"},       {u"相信", "xiang1 xin4"},    {u"照相", "zhao4 xiang4"},
    {u"相同", "xiang1 tong2"},   {u"多少", "duo1 shao3"},     {u"少年", "shao4 nian2"},    {u"发现", "fa1 xian4"},
    {u"发展", "fa1 zhan3"},      {u"都是", "dou1 shi4"},      {u"首都", "shou3 du1"},      {u"都市", "du1 shi4"},
    {u"种树", "zhong4 shu4"},    {u"种类", "zhong3 lei4"},    {u"教室", "jiao4 shi4"},     {u"教书", "jiao1 shu1"},
    {u"教师", "jiao4 shi1"},     {u"将来", "jiang1 lai2"},    {u"大将", "da4 jiang4"},     {u"正在", "zheng4 zai4"},
    {u"正月", "zheng1 yue4"},    {u"正常", "zheng4 chang2"},  {u"应当", "ying1 dang1"},    {u"回应", "hui2 ying4"},
    {u"应用", "ying4 yong4"},    {u"中国", "zhong1 guo2"},    {u"中奖", "zhong4 jiang3"},  {u"出差", "chu1 chai1"},
    {u"差别", "cha1 bie2"},      {u"差点", "cha4 dian3"},     {u"空气", "kong1 qi4"},      {u"空白", "kong4 bai2"},
    {u"空闲", "kong4 xian2"},    {u"看见", "kan4 jian4"},     {u"看守", "kan1 shou3"},     {u"当然", "dang1 ran2"},
    {u"上当", "shang4 dang4"},   {u"当作", "dang4 zuo4"},     {u"处理", "chu3 li3"},       {u"到处", "dao4 chu4"},
    {u"处长", "chu4 zhang3"},
    // Simplified characters whose shape is also a rare traditional character
    // of another reading (开 jiān, 儿 rén, 关 xiào, 机 jǐ, 样 yáng, 听 yǐn):
    // in simplified text they read as the characters they stand for.
    {u"开始", "kai1 shi3"},      {u"打开", "da3 kai1"},       {u"儿子", "er2 zi5"},        {u"女儿", "nv3 er2"},
    {u"关系", "guan1 xi4"},      {u"机会", "ji1 hui4"},       {u"飞机", "fei1 ji1"},       {u"样子", "yang4 zi5"},
    {u"这样", "zhe4 yang4"},     {u"听说", "ting1 shuo1"},    {u"准备", "zhun3 bei4"},     {u"机器", "ji1 qi4"},  
    {u"父亲", "fu4 qin1"},       {u"台风", "tai2 feng1"},     {u"敌人", "di2 ren2"},       {u"接触", "jie1 chu4"},
    {u"权利", "quan2 li4"},      {u"村庄", "cun1 zhuang1"},   {u"电灯", "dian4 deng1"},    {u"坏人", "huai4 ren2"},
    {u"安宁", "an1 ning2"},      {u"担忧", "dan1 you1"},      {u"打扰", "da3 rao3"},       {u"货币", "huo4 bi4"},
    // Particles after words: 地 after a noun is the word "ground" (草地,
    // 种地), 得 after a verb before its complement "de" (写得好), also where
    // a saying reads "dé" there (不得好死).
    {u"草地", "cao3 di4"},       {u"种地", "zhong4 di4"},     {u"基地", "ji1 di4"},        {u"工地", "gong1 di4"},
    {u"写得好", "xie3 de5 hao3"}, {u"做得好", "zuo4 de5 hao3"}, {u"唱得好", "chang4 de5 hao3"},
    {u"认真地", "ren4 zhen1 de5"}, {u"轻轻地", "qing1 qing1 de5"}, {u"高兴地说", "gao1 xing4 de5 shuo1"},
    {u"获得", "huo4 de2"},       {u"难得", "nan2 de2"},       {u"吃了饭", "chi1 le5 fan4"}, {u"为了", "wei4 le5"},
    // Simplified characters whose shape is also a rare traditional character
    // that the word list reads its own way (么 yāo, 术 zhú, 腊 xī): alone
    // and in words they read as the characters they stand for (卜 keeps bǔ
    // where a word says so).
    {u"么", "me5"},              {u"什么", "shen2 me5"},      {u"怎么", "zen3 me5"},       {u"这么", "zhe4 me5"},
    {u"术", "shu4"},             {u"技术", "ji4 shu4"},       {u"艺术", "yi4 shu4"},       {u"手术", "shou3 shu4"},
    {u"腊", "la4"},              {u"腊月", "la4 yue4"},       {u"腊肉", "la4 rou4"},       {u"萝卜", "luo2 bo5"},
    {u"占卜", "zhan1 bu3"},      {u"学术", "xue2 shu4"},      {u"美术", "mei3 shu4"},
    // Words the word list reads as Taiwan does, with a reading the modern
    // dictionary does not give the simplified character (髮 fǎ, 個 gě, 亞 yǎ,
    // 偽 wèi, 務 wù, 儲 chú): they read as the mainland reads them.
    {u"理发", "li3 fa4"},        {u"头发", "tou2 fa4"},       {u"白发", "bai2 fa4"},       {u"发型", "fa4 xing2"},
    {u"几个", "ji3 ge4"},        {u"个人", "ge4 ren2"},       {u"亚洲", "ya4 zhou1"},      {u"虚伪", "xu1 wei3"},
    {u"任务", "ren4 wu4"},       {u"服务", "fu2 wu4"},        {u"储存", "chu3 cun2"},      {u"中华", "zhong1 hua2"},
};

// A syllable with its tone digit ("zhang3", "lve4", "de5") as the reading
// table's syllable code.
inline WORD DigitSyllable(const std::string& syllable) {
  static const int kToneIndex[5] = {0, 2, 3, 4, 1};
  const WORD letters = ParsePinyin(syllable.substr(0, syllable.size() - 1).c_str());
  return static_cast<WORD>(letters + kToneIndex[syllable.back() - '1'] * 256);
}

}  // namespace qztest
