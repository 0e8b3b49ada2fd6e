# Line comment with "quotes"
library(stats)

square <- function(x, na.rm = TRUE) {
  if (is.null(x)) return(NA_real_) else x ^ 2
}
n <- c(0x1F, 1e-3, 42L, 3i, 1.5, .5, 0x1.8p3, Inf, NaN)
s <- "tab\there \"q\" \u00e9"
t <- 'single \'quoted\''
raw <- r"(C:\path\no "escapes")" 
raw2 <- R"--[dashes ]" still]--"
`odd name` <- n %in% c(1, 2) %>% sum
df <- data.frame(a = 1:3, b = letters[1:3])
for (i in seq_len(nrow(df))) print(df$a[i] / 2)
