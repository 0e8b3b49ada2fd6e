# A hash comment
// A slash comment
/* A block
   comment */
terraform {
  required_version = ">= 1.5.0"
}

variable "region" {
  type    = string
  default = "eu-west-1"
}

resource "aws_instance" "web" {
  count         = 2
  ami           = "ami-${var.region}-\"x\"\n"
  ratio         = 1.5e3
  enabled       = true
  tags          = { Name = "web-${count.index}" }
  user_data     = <<-EOT
    #!/bin/bash
    echo "hello"
  EOT
  ids = [for s in var.list : upper(s) if s != null]
}
