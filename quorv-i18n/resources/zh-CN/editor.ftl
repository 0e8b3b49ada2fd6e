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
