## Demo
common-ok = 好
common-both = 都有
common-only-chinese = 只有中文
