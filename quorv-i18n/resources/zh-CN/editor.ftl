## Editor messages

## Large text
editor-large-open-failed = 无法打开 { $path }：{ $reason }
editor-large-read-failed = 无法读取文件：{ $reason }
editor-read-cancelled = 读取已取消

## JSON reformatting
editor-json-not-found = 未找到 JSON
editor-json-invalid = 无法{ $action ->
        [compact] 压缩
       *[pretty] 格式化
    } JSON：第 { $line } 行第 { $column } 列语法无效
editor-json-incomplete = 无法{ $action ->
        [compact] 压缩
       *[pretty] 格式化
    } JSON：内容在 JSON 完整之前就结束了
editor-json-too-deep = 无法{ $action ->
        [compact] 压缩
       *[pretty] 格式化
    } JSON：嵌套深度超过 { $depth } 层

## Text encodings and document loading
editor-encoding-unicode-escapes = Unicode 转义 (\uXXXX)
editor-encoding-gb18030 = 简体中文 (GB18030)
editor-encoding-gbk = 简体中文 (GBK)
editor-encoding-big5 = 繁体中文 (Big5)
editor-encoding-shift-jis = 日语 (Shift JIS)
editor-encoding-euc-jp = 日语 (EUC-JP)
editor-encoding-euc-kr = 韩语 (EUC-KR)
editor-encoding-windows-1252 = 西欧语言 (Windows 1252)
editor-encoding-mac-roman = 西欧语言 (Mac Roman)
editor-encoding-windows-1250 = 中欧语言 (Windows 1250)
editor-encoding-windows-1251 = 西里尔文 (Windows 1251)
editor-encoding-koi8-r = 西里尔文 (KOI8-R)
editor-encoding-windows-1253 = 希腊语 (Windows 1253)
editor-encoding-windows-1254 = 土耳其语 (Windows 1254)
editor-encoding-windows-1255 = 希伯来语 (Windows 1255)
editor-encoding-windows-1256 = 阿拉伯语 (Windows 1256)
editor-encoding-windows-1257 = 波罗的海语言 (Windows 1257)
editor-encoding-windows-1258 = 越南语 (Windows 1258)
editor-encoding-windows-874 = 泰语 (Windows 874)
editor-encoding-lossy = 非 UTF-8
editor-encoding-binary = 二进制
editor-encoding-unicode-escapes-short = Unicode 转义
editor-encoding-unencodable = “{ $char }”无法以 { $encoding } 保存；请用“以编码保存”另存为 UTF-8
editor-original-changed = 文件打开后已被其他程序修改
editor-large-no-unicode-escapes = 文件过大，无法使用 Unicode 转义
editor-large-cannot-compare = 文件过大，无法比较
editor-remote-copy-no-cache = 找不到本地缓存文件夹；大型远程文件需要先复制到那里才能打开
editor-unsupported-image = 图像
editor-unsupported-workbook = 工作簿
editor-unsupported-docx = Word 文档
editor-unsupported-epub = EPUB 电子书
editor-unsupported-pdf = PDF 文档
editor-unsupported-media = 媒体文件
editor-unsupported-binary = 二进制文件或不支持的文本编码（{ $size }）；无法显示预览
editor-unsupported-too-large = 文件过大（{ $size } GB，上限 { $limit } GB），无法显示预览
editor-unsupported-unreadable = { $reason }；无法显示预览
editor-open-binary = 这是二进制文件，无法打开
editor-open-too-large = 文件过大（{ $size } MB）；上限为 { $limit } GB
editor-unreadable-not-found = 文件不存在
editor-unreadable-permission = 没有读取该文件的权限
editor-unreadable-failed = 读取失败（{ $error }）
editor-size-bytes = { $count } 字节

## Cursors, find, paste and read-only notices
editor-bookmark-added = 已添加书签
editor-bookmark-cleared = 已清除 { $count } 个书签
editor-bookmark-none = 此文件中没有书签
editor-bookmark-removed = 已移除书签
editor-definition-no-name = 光标处没有可查找的名称
editor-find-large-multiline = 大文件不支持多行搜索
editor-large-no-multi-cursor = 文件太大，无法进行多光标搜索
editor-large-whole-file = 文件太大，无法对整个文件执行此操作
editor-line-truncated = … 行过长；仅显示前 { $count } 个字符
editor-no-link = 光标处没有链接
editor-no-other-match = 没有其他匹配项
editor-paste-cannot-copy = 无法复制此项目
editor-paste-copy-name = { $stem } 副本{ $ext }
editor-paste-copy-name-numbered = { $stem } 副本 { $number }{ $ext }
editor-paste-into-itself = 不能将文件夹粘贴到其自身中
editor-paste-not-utf8 = 剪贴板文本不是有效的 UTF-8，未粘贴
editor-paste-too-large = 剪贴板文本超过 64 MB，未粘贴
editor-process-cancelled = 已取消
editor-process-no-stdout = 无法获取标准输出
editor-process-timeout = 超时
editor-process-too-large = 输出过多
editor-login-env-failed = quorv: 无法取得登录 shell 的环境（{ $reason }），外部程序按默认的 PATH 找
editor-login-env-empty = shell 未输出环境变量
editor-latex-stalled = 编译已 { $minutes } 分钟没有输出，已停止
editor-readonly-all = 所有文件均已设为只读
editor-readonly-locked = 此文件已设为只读
editor-readonly-tab = 此标签页为只读
editor-replace-too-long = 替换内容大于 64 MB，无法应用
editor-selection-too-large-to-edit = 选区大于 16 MB，无法编辑
editor-too-many-cursors = 光标过多；仅保留 { $count } 个
editor-usages-not-found = 未找到“{ $name }”的其他用法
editor-definition-at-caret = 光标已位于“{ $name }”的定义处
editor-definition-not-found = 未找到“{ $name }”的定义
editor-open-folder-first = 请先打开一个文件夹
editor-fold-large = 文件太大，无法折叠
editor-compare-no-text = 此标签页没有可比较的文本
editor-compare-clipboard-empty = 剪贴板中没有文本
editor-compare-clipboard-too-large = 剪贴板文本过大，无法比较
editor-compare-saved-untitled = “{ $name }”尚未保存
editor-compare-side-line = { $name }，第 { $line } 行
editor-compare-side-lines = { $name }，第 { $first }–{ $last } 行
editor-compare-side-clipboard = 剪贴板
editor-compare-side-saved = 已保存的版本
editor-compare-saved-failed = 无法读取“{ $name }”：{ $error }
editor-compare-clipboard-identical-selection = 所选内容与剪贴板相同
editor-compare-clipboard-identical = “{ $name }”与剪贴板相同
editor-compare-saved-identical = “{ $name }”与已保存的版本相同
editor-compare-clipboard-title = 剪贴板 ↔ { $name }
editor-compare-saved-title = 已保存的版本 ↔ { $name }
editor-compare-copy-edited = 复制之后文件已被编辑。请在该文件的标签页中撤销。
editor-compare-no-change = 光标处没有更改
editor-compare-target-closed = 此侧显示的文件已不再打开

## Saving documents
editor-file-no-path = 文件还没有路径
editor-file-read-only = 文件是只读的
editor-temp-file-failed = 无法创建临时文件
editor-large-identity = 该文件有多个硬链接或属于其他用户，而保存大文件会替换它，这会断开链接或改变所有者
editor-large-handed-save = 大文件无法以管理员身份保存
editor-large-original-truncated = 读取原始文件失败或文件已被截断；内容不完整
editor-save-unsafe-link = { $path } 是位于其他用户可写文件夹中的符号链接，未跟随该链接。请改用文件的真实路径保存
editor-save-target-folder = { $path } 是文件夹，无法在该位置保存文件。请改用一个文件名保存

## Document read-only reasons
editor-readonly-pending = 文件仍在加载中
editor-readonly-unsupported = 此文件无法作为文本编辑
editor-readonly-previewing = 预览为只读
editor-readonly-hex = 十六进制视图为只读
editor-readonly-binary = 二进制文件，已以只读方式打开
editor-readonly-long-lines = 文件中有超过 16 MB 的行，已以只读方式打开
editor-readonly-not-utf8 = 文件不是有效的 UTF-8，已以只读方式打开

## Hex view
editor-show-hex = 以十六进制打开
hex-status-offset = 偏移量 { $offset }
hex-status-selected = 偏移量 { $offset }，已选择 { $count } 字节
hex-copy-too-large = 所选内容太大，无法复制（上限为 { $limit }）
hex-goto-title = 转到偏移量
hex-goto-placeholder = 0x4E 或 78
hex-goto-total = 共 { $size }
hex-offset = 偏移量

## Opening files
editor-new-file = “{ $name }”尚不存在，保存时将创建

## Editor area: placeholder cards, welcome page and long lines
editor-open-anyway = 以文本打开
editor-retry = 重试
editor-show-source = 显示源代码
editor-open-in-browser = 在浏览器中查看
editor-reading = 正在读取 { $name }…
editor-reading-progress = 正在读取 { $name }… { $percent }%
editor-reading-failed = 无法读取 { $name }
editor-preview-failed = 无法显示预览：{ $reason }
editor-line-show-whole = 显示整行
editor-welcome-open-file = 打开文件
editor-welcome-open-folder = 打开文件夹
editor-welcome-new-file = 新建文件
editor-welcome-go-to-file = 转到文件
editor-welcome-find-in-files = 在文件中查找
editor-welcome-toggle-sidebar = 切换侧边栏
editor-welcome-settings = 设置
editor-syntax-definition-problem = 语言定义有误：{ $problem }
editor-too-many-matches = 匹配项过多；仅选中前 { $count } 个
editor-no-match = 没有匹配项
editor-replace-all-pending = 搜索尚未完成，请稍后再试“全部替换”
editor-replace-all-too-many = 匹配项超过 10,000 个，无法全部替换
editor-replace-all-gave-up = 正则表达式在部分行上回溯过多，结果不完整，无法全部替换
editor-replaced = 已替换 { $count } 处
editor-replace-none = 没有可替换的匹配项
editor-moved-while-saving = 文件在保存时被移动了

## Editor command reports
editor-find-large-filter = 文件过大，无法只显示匹配的行
editor-project-config-problem = quorv: .quorv/config.json：{ $message }
editor-word-wrap-off = 自动换行已关闭
editor-word-wrap-on = 自动换行已开启
editor-word-wrap-on-pending = 自动换行已开启（大文件模式）
editor-word-wrap-on-table = 按列对齐的表格无法自动换行；关闭“对齐 CSV 和 TSV 列”后即可换行

## Menu and choice labels
editor-encoding-hex = 十六进制
editor-symbol-function = 函数
editor-symbol-heading = 标题
editor-symbol-method = 方法
editor-symbol-module = 模块
editor-symbol-section = 章节
editor-symbol-type = 类型
editor-symbol-variable = 变量

## Vim mode
editor-vim-unsupported = Vim 模式暂不支持此命令
editor-vim-diff-read-only = 差异的这一侧是只读的
editor-vim-too-large = 涉及的文本过多，未执行任何操作
editor-vim-register-empty = 寄存器 { $name } 为空
editor-vim-register-read-only = 寄存器 { $name } 不可写入
editor-vim-not-found = 找不到模式
editor-vim-bad-pattern = 模式的第 { $column } 个字符处有不支持的项
editor-vim-no-search = 没有上一次搜索
editor-vim-no-mark = 标记 { $name } 未设置
editor-vim-bad-command = 不是编辑器命令
editor-vim-bad-argument = 无效参数
editor-vim-bad-range = 无效范围
editor-vim-no-substitute = 没有上一次替换
editor-vim-no-command = 没有上一条命令行
editor-vim-interrupted = 已停止：步骤过多或耗时过长
editor-vim-unknown-option = 未知选项 { $name }
editor-vim-substituted = { $count } 处替换
editor-vim-substituted-lines = 在 { $lines } 行中进行了 { $count } 处替换
editor-vim-matched = 在 { $lines } 行中有 { $count } 处匹配
editor-vim-more-lines = 多了 { $count } 行
editor-vim-fewer-lines = 少了 { $count } 行
